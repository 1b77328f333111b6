// A full module cycle on the benchmark's host, against the same cycle without the plug-in's own
// `onLoad` and `onUnload`. The floor is mostly the platform loader; what the plug-in adds (its
// registrations, its log lines, its save on unload) is the own cost of the pair.
#include <benchmark/benchmark.h>
#include <exception>

#include "PluginWorld.h"

namespace velorim::bench {
namespace {

template <bool WithPlugin> void cycle(benchmark::State &state) {
  BenchHost host;
  try {
    std::size_t held = 0;
    for ([[maybe_unused]] auto _ : state) {
      held = host.cycleModule(VELORIM_MODULE_PATH, WithPlugin);
    }
    // A module that bound to another host library would register nothing with this one.
    if (WithPlugin && held == 0) {
      state.SkipWithError("the module registered nothing with this host");
    }
  } catch (const std::exception &error) {
    state.SkipWithError(error.what());
  }
}

BENCHMARK(cycle<true>)->Name(pairName("cycle", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(cycle<false>)->Name(pairName("cycle", "floor"))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
