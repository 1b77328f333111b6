// The reset command's work, against a floor that does what a reset cannot skip: it clears the
// progress, writes the cleared texts with the baseline codecs and makes the same host calls.
#include <algorithm>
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

// The command's closure ignores its words and runs this; the host's dispatch of the console
// line is the host's cost, not the plug-in's, and stays out of both halves.
void resetPlugin(benchmark::State &state) {
  PluginWorld world;
  world.showTypicalProgress();
  for ([[maybe_unused]] auto _ : state) {
    world.probe.fullReset();
  }
  if (world.host.variableValue("velorim_shots") != "0" ||
      world.host.variableValue("velorim_counts") != world.plugin.encodeTileCounts()) {
    state.SkipWithError("the reset did not write the variables");
  }
}

void resetFloor(benchmark::State &state) {
  PluginWorld world;
  world.showTypicalProgress();
  std::vector<bool> &unlocked = world.probe.unlockedSpeeds();
  std::vector<std::int32_t> &tileCounts = world.probe.tileCounts();
  std::int32_t &shotCounter = world.probe.shotCounter();
  const std::shared_ptr<CVarWrapper> speeds = world.probe.speedsCvar();
  const std::shared_ptr<CVarWrapper> counts = world.probe.countsCvar();
  const std::shared_ptr<CVarWrapper> shots = world.probe.shotsCvar();
  const std::shared_ptr<CVarManagerWrapper> console = world.host.consoleHandle();
  for ([[maybe_unused]] auto _ : state) {
    std::fill(unlocked.begin(), unlocked.end(), false);
    std::fill(tileCounts.begin(), tileCounts.end(), 0);
    shotCounter = 0;
    if (present(speeds)) {
      speeds->setValue(baselineFlagsText(unlocked));
    }
    if (present(counts)) {
      counts->setValue(baselineCountsText(tileCounts));
    }
    if (present(shots)) {
      shots->setValue("0");
    }
    console->executeCommand("writeconfig", false);
    console->log("Velorim fully reset!");
  }
  if (world.host.variableValue("velorim_counts") != world.plugin.encodeTileCounts() ||
      world.host.variableValue("velorim_speeds") != world.plugin.encodeUnlockedSpeeds() ||
      world.host.variableValue("velorim_shots") != "0") {
    state.SkipWithError("the floor did not write the cleared texts");
  }
}

BENCHMARK(resetPlugin)->Name(pairName("reset", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(resetFloor)->Name(pairName("reset", "floor"))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
