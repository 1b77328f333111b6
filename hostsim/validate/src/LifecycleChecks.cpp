// The plug-in's life on the host: many load and unload cycles that must leave nothing behind.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "HostChecks.h"
#include "hostsim/platform/Memory.h"
#include "hostsim/validator/Rig.h"

namespace hostsim::validate {

namespace {

std::string describe(const LiveWrappers &w) {
  std::string text;
  for (const WrapperKind kind : WrapperKinds) {
    if (!text.empty()) {
      text += ", ";
    }
    text.append(wrapperKindName(kind)).append(1, ' ').append(std::to_string(w[kind]));
  }
  return text;
}

std::string describe(const Registrations &r) {
  return std::to_string(r.hooks) + " hooks, " + std::to_string(r.drawables) + " drawables, " +
         std::to_string(r.commands) + " commands, " + std::to_string(r.pendingTimeouts) +
         " timeouts";
}

// Under AddressSanitizer the allocator is the sanitizer's, which the C library's heap figures do
// not see, and freed memory sits in a quarantine; LeakSanitizer watches for leaks there instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapFigureMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool HeapFigureMeaningful = false;
#else
constexpr bool HeapFigureMeaningful = true;
#endif
#else
constexpr bool HeapFigureMeaningful = true;
#endif

// How much the process gained a cycle, over the cycles after the warm-up.
struct Growth {
  // In heap blocks still allocated: what is kept, to the byte.
  std::int64_t heapPerCycle = 0;
  // In resident (on Windows committed) pages, -1 where unknown: for the report only, since the
  // allocator's layout moves it too (under Wine a block the run-time keeps every load makes the
  // module's later blocks commit fresh pages above it).
  std::int64_t residentPerCycle = -1;
  std::int64_t cycles = 0;
};

// The cycles run on one module: load, time, events, a frame, unload. With `holdToRules`, every
// cycle must end with nothing of the module left on the host. Returns the growth, or nothing
// where the platform cannot tell.

std::optional<Growth> runCycles(CheckContext &context, const std::filesystem::path &module,
                                std::int64_t firstStep, bool holdToRules) {
  Rig rig(module, {});
  Host &host = rig.host();
  const LiveWrappers hostsOwn = host.liveWrappers();
  const long consoleUses = host.consoleHandle().use_count();
  const long gameUses = host.gameHandle().use_count();
  const std::int64_t cycles = context.options.cycles;
  // Allocator and loader caches settle within the first cycles; a leak of even a few bytes a
  // cycle does not, and a thousand cycles show it.
  const std::int64_t warmUp = std::min<std::int64_t>(20, cycles / 10);
  std::int64_t heapAfterWarmUp = -1;
  std::int64_t residentAfterWarmUp = -1;
  for (std::int64_t cycle = 1; cycle <= cycles; ++cycle) {
    context.at(firstStep + cycle - 1, holdToRules ? "load, timed steps, goals, unload"
                                                  : "the baseline module: load, goals, unload");
    rig.load();
    host.setInGame(true);
    rig.advance(1.0);
    rig.goalAt(static_cast<std::int32_t>(context.random.below(151)));
    rig.runPendingTimeouts();
    const auto goals = context.random.between(std::int64_t{0}, std::int64_t{3});
    for (std::int64_t goal = 0; goal < goals; ++goal) {
      rig.goalAt(static_cast<std::int32_t>(context.random.below(151)));
    }
    RecordingCanvas canvas(Vector2{1280, 720});
    host.drawFrame(canvas);
    host.setInGame(false);
    rig.unload();
    host.clearConsoleLog();

    if (holdToRules) {
      context.require(host.liveWrappers() == hostsOwn, [&] {
        return "after unload the plug-in still holds host wrappers: " +
               describe(host.liveWrappers()) + " (the host's own: " + describe(hostsOwn) + ")";
      });
      context.require(host.consoleHandle().use_count() == consoleUses &&
                          host.gameHandle().use_count() == gameUses,
                      [&] {
                        return "use counts after unload: console " +
                               std::to_string(host.consoleHandle().use_count()) + ", game " +
                               std::to_string(host.gameHandle().use_count()) +
                               " (the host's own: " + std::to_string(consoleUses) + ", " +
                               std::to_string(gameUses) + ")";
                      });
      context.require(host.registrations() == Registrations{}, [&] {
        return "left registered after unload: " + describe(host.registrations());
      });
    }
    if (cycle == warmUp) {
      heapAfterWarmUp = hostsim::platform::heapBytesInUse();
      residentAfterWarmUp = hostsim::platform::residentBytes();
    }
  }
  const std::int64_t heapAtEnd = hostsim::platform::heapBytesInUse();
  const std::int64_t residentAtEnd = hostsim::platform::residentBytes();
  if (heapAfterWarmUp < 0 || heapAtEnd < 0 || cycles == warmUp) {
    return std::nullopt;
  }
  const std::int64_t measured = cycles - warmUp;
  return Growth{(heapAtEnd - heapAfterWarmUp) / measured,
                residentAfterWarmUp < 0 || residentAtEnd < 0
                    ? -1
                    : (residentAtEnd - residentAfterWarmUp) / measured,
                measured};
}

void checkCycles(CheckContext &context) {
  const std::int64_t cycles = context.options.cycles;
  const std::int64_t bound = context.options.cycleGrowthBound;
  const bool bounded = HeapFigureMeaningful && bound > 0;
  // What every module built this way keeps a cycle (the loader's, the run-time's) is measured on
  // the baseline module in the same process, after the module, so that the module is judged
  // only on what it keeps beyond that. A first run of the baseline settles the allocator, whose
  // heap grows over the first hundreds of cycles whatever the module.
  const std::filesystem::path &baselineModule = context.options.baseline;
  if (bounded) {
    context.at(1, "the baseline module");
    context.require(!baselineModule.empty() && std::filesystem::is_regular_file(baselineModule),
                    [&] {
                      return "no baseline module to judge the memory against (" +
                             baselineModule.string() + "); give one with --baseline PATH";
                    });
    runCycles(context, baselineModule, 1, false);
  }
  const std::optional<Growth> module =
      runCycles(context, context.options.module, bounded ? cycles + 1 : 1, true);
  std::optional<Growth> baseline;
  if (bounded) {
    baseline = runCycles(context, baselineModule, 2 * cycles + 1, false);
  }
  context.figure("cycles", cycles);
  if (!bounded || !module || !baseline) {
    return;
  }
  context.figure("heap_growth_bytes_per_cycle", module->heapPerCycle);
  context.figure("baseline_heap_growth_bytes_per_cycle", baseline->heapPerCycle);
  context.figure("resident_growth_bytes_per_cycle", module->residentPerCycle);
  context.figure("baseline_resident_growth_bytes_per_cycle", baseline->residentPerCycle);
  context.figure("growth_bound_bytes_per_cycle", bound);
  context.at(3 * cycles, "memory");
  context.require(module->heapPerCycle - baseline->heapPerCycle <= bound, [&] {
    return "the heap kept " + std::to_string(module->heapPerCycle - baseline->heapPerCycle) +
           " bytes a cycle beyond the baseline module (" + std::to_string(module->heapPerCycle) +
           " against " + std::to_string(baseline->heapPerCycle) + ", over " +
           std::to_string(module->cycles) + " cycles; bound " + std::to_string(bound) + ")";
  });
}

} // namespace

void addLifecycleChecks(std::vector<Check> &checks) {
  checks.push_back(
      {"load-unload-cycles",
       "module load, onLoad, timed steps, goals, onUnload, deleteMe, unload, again and again: no "
       "wrapper, use or registration left, resident memory bounded",
       checkCycles, 30, [](const Options &options) { return 3 * options.cycles; }});
}

} // namespace hostsim::validate
