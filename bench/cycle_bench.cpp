// A full module cycle through the simulated host, against the same cycle without the plug-in's
// own load and unload work.
#include <benchmark/benchmark.h>
#include <exception>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace velorim::bench {
namespace {

void cyclePlugin(benchmark::State &state) {
  hostsim::Host host;
  host.keepConsoleLog(false);
  try {
    for ([[maybe_unused]] auto _ : state) {
      hostsim::PluginSession session(host, VELORIM_MODULE_PATH);
      session.load();
      session.unload();
    }
  } catch (const std::exception &error) {
    state.SkipWithError(error.what());
  }
}

// The host's side of the cycle, exactly as `PluginSession` does it, with `onLoad` and
// `onUnload` left out: loading and unloading the module, its export check, `getPlugin`,
// filling the handles, dropping registrations and `deleteMe`. What remains above this floor is
// the plug-in's own work: its registrations, its log lines and its save on unload.
void cycleFloor(benchmark::State &state) {
  hostsim::Host host;
  host.keepConsoleLog(false);
  try {
    for ([[maybe_unused]] auto _ : state) {
      hostsim::PluginModule module(VELORIM_MODULE_PATH);
      BakkesMod::Plugin::PluginHandle plugin = *module.exports().createFunction();
      plugin->consoleHandle = host.consoleHandle();
      plugin->gameHandle = host.gameHandle();
      host.dropPluginRegistrations();
      plugin.reset();
      module.exports().destroyFunction();
    }
  } catch (const std::exception &error) {
    state.SkipWithError(error.what());
  }
}

BENCHMARK(cyclePlugin)->Name("cycle/plugin")->Unit(benchmark::kMicrosecond);
BENCHMARK(cycleFloor)->Name("cycle/floor")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
