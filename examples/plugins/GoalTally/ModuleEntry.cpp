// What the host finds in GoalTally's module: the export record and the entry points that create
// and release its one plug-in object. The host's plug-in base class, which every module defines
// itself, comes compiled in with hostsim::host.
#include <memory>
#include <utility>

#include "GoalTally.h"

using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

namespace {
PluginHandle pluginInstance;
} // namespace

extern "C" {

BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  if (!pluginInstance) {
    // Made for the concrete class: the last release destroys a GoalTally although the base
    // destructor is not virtual.
    pluginInstance = PluginHandle(new GoalTally());
  }
  return &pluginInstance;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  // The holder is empty before anything is released.
  PluginHandle taken = std::move(pluginInstance);
  taken.reset();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by the host as data
BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
constinit const PluginExportRecord exports = {
    .apiVersion = BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = 0,
    .sourceFileName = __FILE__,
    .pluginClassName = "GoalTally",
    .pluginDisplayName = "Goal tally",
    .versionString = "1.0.0.0",
    .pluginKind = 1,
    .reserved1 = 0,
    .createFunction = &getPlugin,
    .destroyFunction = &deleteMe,
};

} // extern "C"
