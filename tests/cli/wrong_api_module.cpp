// A module built for another plug-in interface version, which a host must refuse to load.
#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace {
BakkesMod::Plugin::PluginHandle holder;
} // namespace

extern "C" {

BAKKESMOD_PLUGIN_API BakkesMod::Plugin::PluginHandle *getPlugin() {
  return &holder;
}

BAKKESMOD_PLUGIN_API void deleteMe() {}

BAKKESMOD_PLUGIN_API extern const BakkesMod::Plugin::PluginExportRecord exports;
const BakkesMod::Plugin::PluginExportRecord exports = {
    BAKKESMOD_PLUGIN_API_VERSION - 1,
    0,
    __FILE__,
    "Stale",
    "Stale plugin",
    "0.0.0.1",
    1,
    0,
    &getPlugin,
    &deleteMe,
};

} // extern "C"
