// A module with an export record the host must refuse: built once per kind of fault, chosen
// by FAKE_API_VERSION and FAKE_HAS_FUNCTIONS.
#include "bakkesmod/plugin/bakkesmodplugin.h"

using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

extern "C" {

// Never called: a host that checks the record first does not get this far.
BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  return nullptr;
}
BAKKESMOD_PLUGIN_API void deleteMe() {}

BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
constinit const PluginExportRecord exports = {
    FAKE_API_VERSION, 0,         __FILE__, "FakePlugin", "Fake plugin", "0.0.0.1", 1, 0,
#if FAKE_HAS_FUNCTIONS
    &getPlugin,       &deleteMe,
#else
    nullptr,          nullptr,
#endif
};

} // extern "C"
