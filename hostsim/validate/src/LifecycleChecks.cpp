// The plug-in's life on the host: many load and unload cycles, each running everything the
// module registered, that must leave nothing behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "HostChecks.h"
#include "hostsim/platform/DynamicLibrary.h"
#include "hostsim/platform/Memory.h"
#include "hostsim/platform/ProcessResources.h"
#include "hostsim/validator/Rig.h"

namespace hostsim::validate {

namespace {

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

using hostsim::platform::Resource;
using hostsim::platform::ResourceKinds;

// How a kind of resource is named in a report, and in the JSON figures.
struct ResourceName {
  std::string_view one;
  std::string_view many;
  std::string_view figure;
};
constexpr std::array<ResourceName, ResourceKinds> ResourceNames = {{
    {"thread-local storage index", "thread-local storage indexes", "tls_indexes"},
    {"handle", "handles", "handles"},
    {"file descriptor", "file descriptors", "file_descriptors"},
    {"thread", "threads", "threads"},
    {"mapping", "mappings", "mappings"},
}};

const ResourceName &nameOf(Resource kind) {
  return ResourceNames.at(static_cast<std::size_t>(kind));
}

// Mappings are the one kind the allocator moves by itself: a heap that grows by a few pages, or
// a large block mapped on its own, adds a line to the address space's list with no module
// keeping anything. That settles to a handful over a run whatever its length, while a module
// that keeps a mapping a load adds one every cycle; so a run may show this many beyond the
// baseline's before it fails, and a thousand cycles leave a real leak far behind it.
constexpr std::int64_t MappingSlack = 8;

// "1", "0.5", "-2": what `total` over `cycles` is a cycle, to two places where it is not whole.
std::string perCycle(std::int64_t total, std::int64_t cycles) {
  const std::int64_t hundredths = (total * 100) / cycles;
  const std::int64_t whole = std::abs(hundredths) / 100;
  const std::int64_t part = std::abs(hundredths) % 100;
  std::string text = hundredths < 0 ? "-" : "";
  text += std::to_string(whole);
  if (total % cycles != 0 && part != 0) {
    text += part < 10 ? ".0" : ".";
    text += std::to_string(part % 10 == 0 ? part / 10 : part);
  }
  return text;
}

// How much the process gained a cycle, over the cycles after the warm-up.
struct Growth {
  // In heap blocks still allocated: what is kept, to the byte.
  std::int64_t heapPerCycle = 0;
  bool heapKnown = false;
  // In resident (on Windows committed) pages, -1 where unknown: for the report only, since the
  // allocator's layout moves it too (under Wine a block the run-time keeps every load makes the
  // module's later blocks commit fresh pages above it).
  std::int64_t residentPerCycle = -1;
  std::int64_t cycles = 0;
  // Of each kind of the process's resources, what the cycles took and did not give back, over
  // all of them; nothing where the platform does not count that kind.
  std::array<std::optional<std::int64_t>, ResourceKinds> resourcesKept{};
};

// Every hooked event raised and every command run, bare and with one word: whatever the module
// does only when the game or a person asks for it gets its chance to take something per load.
// The module's saved progress does not matter here, so a command that clears it is harmless.
void runEverythingRegistered(CheckContext &context, Host &host) {
  const RegisteredNames names = host.registeredNames();
  host.setBallVelocity(velocityForKph(static_cast<double>(context.random.below(151))));
  for (const std::string &event : names.events) {
    host.raiseEvent(event);
  }
  for (const std::string &command : names.commands) {
    host.enterConsoleLine(command);
    host.enterConsoleLine(command + " 1");
  }
}

// The cycles run on one module: load, time, events, its commands, a frame, unload. With
// `holdToRules`, every cycle must end with nothing of the module left on the host. Returns the
// growth, or nothing where the platform cannot tell.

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
  // Thread-local storage indexes, which a look can tell only a few at a time, are looked at
  // after every measured cycle and counted cycle by cycle; the other kinds' counts are net, so
  // the first and the last measured cycles' looks tell what the cycles kept of them.
  hostsim::platform::ProcessResources lastLook;
  hostsim::platform::ProcessResources firstLook;
  bool looked = false;
  std::array<std::optional<std::int64_t>, ResourceKinds> resourcesKept{};
  const auto lookAtResources = [&](bool lastCycle) {
    using hostsim::platform::Look;
    const bool first = !looked;
    const Look kinds = first || lastCycle ? Look::EveryKind : Look::TlsIndexesOnly;
    hostsim::platform::ProcessResources look = hostsim::platform::processResources(kinds);
    if (first) {
      firstLook = look;
    } else {
      for (const Resource kind : hostsim::platform::EveryResource) {
        std::optional<std::int64_t> taken;
        if (kind == Resource::TlsIndexes) {
          taken = hostsim::platform::resourcesTaken(kind, lastLook, look);
        } else if (kinds == Look::EveryKind) {
          taken = hostsim::platform::resourcesTaken(kind, firstLook, look);
        }
        auto &kept = resourcesKept.at(static_cast<std::size_t>(kind));
        if (taken) {
          kept = kept.value_or(0) + *taken;
        }
      }
    }
    looked = true;
    lastLook = std::move(look);
  };
  const hostsim::ContractBreaches breachesBefore = hostsim::Host::processContractBreaches();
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
    runEverythingRegistered(context, host);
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
      // Statics that outlive an unload on one platform and not on another make the cycles test
      // different things on each. A module that broke a contract at its unload (a registration
      // from its destructor) is kept mapped for what it left behind; the battery fails the check
      // on that breach, which is the fault to name, not the image it leads to.
      const bool brokeAContract = !(hostsim::Host::processContractBreaches() == breachesBefore);
      context.require(brokeAContract || !hostsim::platform::libraryImageLoaded(module), [&] {
        return "after unload the module's image is still loaded (" + module.string() +
               "): the module keeps itself loaded (RTLD_NODELETE, a reference to itself, or a "
               "unique symbol of the C++ run-time: build it with hostsim::host, which passes "
               "GCC -fno-gnu-unique)";
      });
    }
    if (cycle >= warmUp) {
      lookAtResources(cycle == cycles);
    }
    if (cycle == warmUp) {
      heapAfterWarmUp = hostsim::platform::heapBytesInUse();
      residentAfterWarmUp = hostsim::platform::residentBytes();
    }
  }
  const std::int64_t heapAtEnd = hostsim::platform::heapBytesInUse();
  const std::int64_t residentAtEnd = hostsim::platform::residentBytes();
  if (cycles == warmUp) {
    return std::nullopt;
  }
  const std::int64_t measured = cycles - warmUp;
  const bool heapKnown = heapAfterWarmUp >= 0 && heapAtEnd >= 0;
  return Growth{heapKnown ? (heapAtEnd - heapAfterWarmUp) / measured : 0, heapKnown,
                residentAfterWarmUp < 0 || residentAtEnd < 0
                    ? -1
                    : (residentAtEnd - residentAfterWarmUp) / measured,
                measured, resourcesKept};
}

// A module must give back every thread-local storage index, handle, file descriptor and thread a
// load took, as the baseline does; mappings, which the allocator moves too, within
// MappingSlack of the baseline's, and only where the heap is judged (a memory tool's held-back
// blocks make mappings of their own).
void requireResourcesGivenBack(CheckContext &context, const Growth &module, const Growth &baseline,
                               bool mappingsJudged) {
  for (const Resource kind : hostsim::platform::EveryResource) {
    const auto index = static_cast<std::size_t>(kind);
    const std::optional<std::int64_t> kept = module.resourcesKept.at(index);
    const std::optional<std::int64_t> baselineKept = baseline.resourcesKept.at(index);
    if (!kept || !baselineKept || (kind == Resource::Mappings && !mappingsJudged)) {
      continue;
    }
    const ResourceName &name = nameOf(kind);
    context.figure(std::string(name.figure) + "_kept", *kept);
    context.figure("baseline_" + std::string(name.figure) + "_kept", *baselineKept);
    const std::int64_t slack = kind == Resource::Mappings ? MappingSlack : 0;
    context.require(*kept - *baselineKept <= slack, [&] {
      const std::string each = perCycle(*kept, module.cycles);
      return "the module keeps " + each + " " + std::string(each == "1" ? name.one : name.many) +
             " a load (" + std::to_string(*kept) + " over " + std::to_string(module.cycles) +
             " cycles; the baseline keeps " + std::to_string(*baselineKept) +
             (slack > 0 ? ", and the allocator may make " + std::to_string(slack) : "") + ")";
    });
  }
}

void checkCycles(CheckContext &context) {
  const std::int64_t cycles = context.options.cycles;
  const std::int64_t bound = context.options.cycleGrowthBound;
  const bool bounded = HeapFigureMeaningful && bound > 0;
  // What every module built this way keeps a cycle (the loader's, the run-time's) is measured on
  // the baseline module in the same process, after the module, so that the module is judged
  // only on what it keeps beyond that. A first run of the baseline settles the allocator, whose
  // heap grows over the first hundreds of cycles whatever the module; the process's resources
  // are judged against the baseline too, so it runs whether or not the heap is judged.
  const std::filesystem::path &baselineModule = context.options.baseline;
  context.at(1, "the baseline module");
  context.require(!baselineModule.empty() && std::filesystem::is_regular_file(baselineModule), [&] {
    return "no baseline module to judge the module against (" + baselineModule.string() +
           "); give one with --baseline PATH";
  });
  if (bounded) {
    runCycles(context, baselineModule, 1, false);
  }
  const std::optional<Growth> module =
      runCycles(context, context.options.module, bounded ? cycles + 1 : 1, true);
  const std::optional<Growth> baseline = runCycles(context, baselineModule, 2 * cycles + 1, false);
  context.figure("cycles", cycles);
  if (!module || !baseline) {
    return;
  }
  context.at(3 * cycles, "resources");
  requireResourcesGivenBack(context, *module, *baseline, bounded);
  if (!bounded || !module->heapKnown || !baseline->heapKnown) {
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
       "module load, onLoad, timed steps, goals, every hooked event and command, onUnload, "
       "deleteMe, unload, again and again: no wrapper, use, registration, thread-local storage "
       "index, handle, file descriptor, thread or mapping left beyond the baseline's, the heap "
       "bounded",
       checkCycles, 30, [](const Options &options) { return 3 * options.cycles; }});
}

} // namespace hostsim::validate
