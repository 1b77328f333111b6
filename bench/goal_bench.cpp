// A goal on a tile that is already unlocked, all three variables present, against the same host
// calls made with texts prepared in advance.
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "PluginWorld.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace velorim::bench {
namespace {

constexpr double GoalKph = 42.0;

// The steady state of a session: the tile was unlocked by an earlier goal, so each goal writes
// the counts and the attempts and saves twice, but leaves the unlocked flags alone. A new tile
// comes once per tile; this is what every other goal costs.
void prepare(PluginWorld &world) {
  world.showTypicalProgress();
  world.play(Vector{unitsPerSecondFor(GoalKph), 0.0F, 0.0F});
  world.plugin.onVehicleInput(std::string());
  world.plugin.onGoalScored(std::string());
}

bool present(const std::shared_ptr<CVarWrapper> &variable) {
  return variable && !variable->IsNull();
}

void goalPlugin(benchmark::State &state) {
  PluginWorld world;
  prepare(world);
  for ([[maybe_unused]] auto _ : state) {
    // The name is the host's text; an empty one keeps the making of it out of the plug-in's time.
    world.plugin.onGoalScored(std::string());
  }
  // Every goal must have been written, not held back: the last one's count is in the variable.
  if (world.probe.lastScoredSpeed() != static_cast<std::int32_t>(GoalKph) ||
      world.host.variableValue("velorim_shots") != std::to_string(world.probe.shotCounter())) {
    state.SkipWithError("the goals were not written to the variables");
  }
}

void goalFloor(benchmark::State &state) {
  PluginWorld world;
  prepare(world);
  // What one more goal would write, taken from the plug-in once; the floor writes these texts
  // again and again through the same variables, the same console and the same host.
  const std::string countsText = world.plugin.encodeTileCounts();
  const std::string shotsText = std::to_string(world.probe.shotCounter());
  const std::string countsLine = "Updated and saved repetition count for 42 KPH";
  const std::string shotsLine = "Shot counter saved: " + shotsText;
  const std::shared_ptr<CVarWrapper> speeds = world.probe.speedsCvar();
  const std::shared_ptr<CVarWrapper> counts = world.probe.countsCvar();
  const std::shared_ptr<CVarWrapper> shots = world.probe.shotsCvar();
  const std::shared_ptr<CVarManagerWrapper> console = world.host.consoleHandle();
  std::int64_t written = 0;
  for ([[maybe_unused]] auto _ : state) {
    if (present(speeds) && present(counts)) {
      counts->setValue(countsText);
      console->executeCommand("writeconfig", false);
      console->log(countsLine);
      ++written;
    }
    if (present(shots)) {
      shots->setValue(shotsText);
      console->executeCommand("writeconfig", false);
      console->log(shotsLine);
    }
  }
  if (written != static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("a variable was missing");
  }
}

BENCHMARK(goalPlugin)->Name("goal/plugin")->Unit(benchmark::kMicrosecond);
BENCHMARK(goalFloor)->Name("goal/floor")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
