// Goals with all three variables present, against the same host calls made with texts prepared
// in advance: a goal on a tile already unlocked (what most goals cost) and one on a tile it
// unlocks (which also writes the unlocked flags and logs one more line).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>

#include "PluginWorld.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace velorim::bench {
namespace {

constexpr double GoalKph = 42.0;
constexpr std::size_t GoalTile = 42;

// Tile 42 is unlocked by the typical progress; the ball moves at 42 KPH.
void prepare(PluginWorld &world) {
  world.showTypicalProgress();
  world.play(Vector{unitsPerSecondFor(GoalKph), 0.0F, 0.0F});
  world.plugin.onVehicleInput(std::string());
  world.plugin.onGoalScored(std::string());
}

bool present(const std::shared_ptr<CVarWrapper> &variable) {
  return variable && !variable->IsNull();
}

// The texts one more goal writes, taken from the plug-in once.
struct GoalTexts {
  std::string speeds;
  std::string counts;
  std::string shots;
  std::string unlockedLine = "Unlocked speed: 42 KPH";
  std::string countsLine = "Updated and saved repetition count for 42 KPH";
  std::string shotsLine;
};

GoalTexts goalTexts(PluginWorld &world) {
  GoalTexts texts;
  texts.speeds = world.plugin.encodeUnlockedSpeeds();
  texts.counts = world.plugin.encodeTileCounts();
  texts.shots = std::to_string(world.probe.shotCounter());
  texts.shotsLine = "Shot counter saved: " + texts.shots;
  return texts;
}

// Both halves of the new-tile pair lock the tile again before each goal, so that every goal
// unlocks it; the plug-in's half pays for that one flag as the floor's does.
template <bool NewTile> void goalPlugin(benchmark::State &state) {
  PluginWorld world;
  prepare(world);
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

template <bool NewTile> void goalFloor(benchmark::State &state) {
  PluginWorld world;
  prepare(world);
  const GoalTexts texts = goalTexts(world);
  std::vector<bool> &unlocked = world.probe.unlockedSpeeds();
  const std::shared_ptr<CVarWrapper> speeds = world.probe.speedsCvar();
  const std::shared_ptr<CVarWrapper> counts = world.probe.countsCvar();
  const std::shared_ptr<CVarWrapper> shots = world.probe.shotsCvar();
  const std::shared_ptr<CVarManagerWrapper> console = world.host.consoleHandle();
  std::int64_t written = 0;
  for ([[maybe_unused]] auto _ : state) {
    if constexpr (NewTile) {
      unlocked[GoalTile] = false;
    }
    if (present(speeds)) {
      if constexpr (NewTile) {
        speeds->setValue(texts.speeds);
        console->log(texts.unlockedLine);
      }
      if (present(counts)) {
        counts->setValue(texts.counts);
        console->executeCommand("writeconfig", false);
        console->log(texts.countsLine);
        ++written;
      }
    }
    if (present(shots)) {
      shots->setValue(texts.shots);
      console->executeCommand("writeconfig", false);
      console->log(texts.shotsLine);
    }
  }
  if (written != static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("a variable was missing");
  }
}

BENCHMARK(goalPlugin<false>)->Name(pairName("goal-known", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(goalFloor<false>)->Name(pairName("goal-known", "floor"))->Unit(benchmark::kMicrosecond);
BENCHMARK(goalPlugin<true>)->Name(pairName("goal-new", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(goalFloor<true>)->Name(pairName("goal-new", "floor"))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
