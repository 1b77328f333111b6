// Goals with all three variables present, against a floor that does what a goal cannot skip:
// it counts the goal, writes each text the goal writes with the baseline codecs, and makes the
// same host calls with them, log lines included. One goal on a tile already unlocked (what most
// goals cost) and one on a tile it unlocks (which also writes the unlocked flags and logs one
// more line).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BaselineCodecs.h"
#include "PluginWorld.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace velorim::bench {
namespace {

constexpr double GoalKph = 42.0;
constexpr std::size_t GoalTile = 42;

// Tile 42 is unlocked by the typical progress; the ball moves at 42 KPH.
void prepareGoals(PluginWorld &world) {
  world.showTypicalProgress();
  world.play(Vector{unitsPerSecondFor(GoalKph), 0.0F, 0.0F});
  world.plugin.onVehicleInput(std::string());
  world.plugin.onGoalScored(std::string());
}

// Both halves of the new-tile pair lock the tile again before each goal, so that every goal
// unlocks it; the plug-in's half pays for that one flag as the floor's does.
template <bool NewTile> void goalPlugin(benchmark::State &state) {
  PluginWorld world;
  prepareGoals(world);
  std::vector<bool> &unlocked = world.probe.unlockedSpeeds();
  for ([[maybe_unused]] auto _ : state) {
    if constexpr (NewTile) {
      unlocked[GoalTile] = false;
    }
    // The name is the host's text; an empty one keeps the making of it out of the plug-in's time.
    world.plugin.onGoalScored(std::string());
  }
  // Every goal must have been written, not held back: the last one's texts are in the variables.
  if (world.probe.lastScoredSpeed() != static_cast<std::int32_t>(GoalKph) ||
      world.host.variableValue("velorim_shots") != std::to_string(world.probe.shotCounter()) ||
      world.host.variableValue("velorim_counts") != world.plugin.encodeTileCounts()) {
    state.SkipWithError("the goals were not written to the variables");
  }
}

// The goal's work in its plainest form, on the plug-in's own state: no saturation (the counts
// stay far below it) and no held writes (the world has read everything back).
template <bool NewTile> void goalFloor(benchmark::State &state) {
  PluginWorld world;
  prepareGoals(world);
  std::vector<bool> &unlocked = world.probe.unlockedSpeeds();
  std::vector<std::int32_t> &tileCounts = world.probe.tileCounts();
  std::int32_t &shotCounter = world.probe.shotCounter();
  const auto tile = static_cast<std::int32_t>(GoalTile);
  const std::shared_ptr<CVarWrapper> speeds = world.probe.speedsCvar();
  const std::shared_ptr<CVarWrapper> counts = world.probe.countsCvar();
  const std::shared_ptr<CVarWrapper> shots = world.probe.shotsCvar();
  const std::shared_ptr<CVarManagerWrapper> console = world.host.consoleHandle();
  std::int64_t written = 0;
  for ([[maybe_unused]] auto _ : state) {
    if constexpr (NewTile) {
      unlocked[GoalTile] = false;
    }
    ++shotCounter;
    if (present(speeds)) {
      if (!unlocked[GoalTile]) {
        unlocked[GoalTile] = true;
        speeds->setValue(baselineFlagsText(unlocked));
        console->log(baselineLine("Unlocked speed: ", tile, " KPH"));
      }
      ++tileCounts[GoalTile];
      if (present(counts)) {
        counts->setValue(baselineCountsText(tileCounts));
        console->executeCommand("writeconfig", false);
        console->log(baselineLine("Updated and saved repetition count for ", tile, " KPH"));
        ++written;
      }
    }
    if (present(shots)) {
      shots->setValue(baselineShotsText(shotCounter));
      console->executeCommand("writeconfig", false);
      console->log(baselineLine("Shot counter saved: ", shotCounter, ""));
    }
  }
  // The floor's texts are the plug-in's: what it wrote last is what the plug-in writes now (the
  // flags only where the floor writes them).
  if (written != static_cast<std::int64_t>(state.iterations()) ||
      world.host.variableValue("velorim_counts") != world.plugin.encodeTileCounts() ||
      (NewTile &&
       world.host.variableValue("velorim_speeds") != world.plugin.encodeUnlockedSpeeds()) ||
      world.host.variableValue("velorim_shots") != std::to_string(shotCounter)) {
    state.SkipWithError("the floor did not write the goal's texts");
  }
}

BENCHMARK(goalPlugin<false>)->Name(pairName("goal-known", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(goalFloor<false>)->Name(pairName("goal-known", "floor"))->Unit(benchmark::kMicrosecond);
BENCHMARK(goalPlugin<true>)->Name(pairName("goal-new", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(goalFloor<true>)->Name(pairName("goal-new", "floor"))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
