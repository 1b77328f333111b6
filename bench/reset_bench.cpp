// The reset command's work, against the same host calls made with texts prepared in advance.
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "PluginWorld.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace velorim::bench {
namespace {

bool present(const std::shared_ptr<CVarWrapper> &variable) {
  return variable && !variable->IsNull();
}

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
  world.probe.fullReset();
  const std::string speedsText = world.plugin.encodeUnlockedSpeeds();
  const std::string countsText = world.plugin.encodeTileCounts();
  const std::string line = "Velorim fully reset!";
  const std::shared_ptr<CVarWrapper> speeds = world.probe.speedsCvar();
  const std::shared_ptr<CVarWrapper> counts = world.probe.countsCvar();
  const std::shared_ptr<CVarWrapper> shots = world.probe.shotsCvar();
  const std::shared_ptr<CVarManagerWrapper> console = world.host.consoleHandle();
  for ([[maybe_unused]] auto _ : state) {
    if (present(speeds)) {
      speeds->setValue(speedsText);
    }
    if (present(counts)) {
      counts->setValue(countsText);
    }
    if (present(shots)) {
      shots->setValue("0");
    }
    console->executeCommand("writeconfig", false);
    console->log(line);
  }
}

BENCHMARK(resetPlugin)->Name(pairName("reset", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(resetFloor)->Name(pairName("reset", "floor"))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
