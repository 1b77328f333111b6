// What the host finds in the module: the export record and the entry points that create and
// release the one plug-in object. The host's plug-in base class comes with the host interface and
// is compiled into every module.
#include <memory>
#include <utility>

#include "LogChannel.h"
#include "Velorim.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "version.h"

using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

// Both module-wide handles are defined here, in this order, so that module teardown (which
// destroys them in reverse) releases the console before the plug-in.
namespace {
PluginHandle pluginInstance;
} // namespace

std::shared_ptr<CVarManagerWrapper> velorim::sharedConsoleHandle;

extern "C" {

// [while the module is loaded; one entry-point call at a time]
BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  if (!pluginInstance) {
    // The handle is made for the concrete class: its last release tears down a `Velorim`
    // although the base destructor is not virtual. If making the handle's record fails, the
    // object is freed and the holder stays empty.
    pluginInstance = PluginHandle(new Velorim());
  }
  return &pluginInstance;
}

// [while the module is loaded, after onUnload when onLoad ran; one entry-point call at a time]
BAKKESMOD_PLUGIN_API void deleteMe() {
  // Empty the holder before anything is released, so nothing released can reach it half-done.
  PluginHandle taken = std::move(pluginInstance);
  taken.reset();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by the host as data
BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
constinit const PluginExportRecord exports = {
    .apiVersion = BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = 0,
    .sourceFileName = __FILE__,
    .pluginClassName = "Velorim",
    .pluginDisplayName = "Velorim plugin",
    .versionString = VELORIM_VERSION_TEXT,
    .pluginKind = 1,
    .reserved1 = 0,
    .createFunction = &getPlugin,
    .destroyFunction = &deleteMe,
};

} // extern "C"
