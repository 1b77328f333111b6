// A module the host must refuse: built once per kind of fault, chosen by FAKE_API_VERSION and
// FAKE_HAS_FUNCTIONS (a record the host refuses on sight) and FAKE_EMPTY_HOLDER (a `getPlugin`
// that comes back with an empty holder).
#include "bakkesmod/plugin/bakkesmodplugin.h"

using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

extern "C" {

#if FAKE_EMPTY_HOLDER
// How often the host called `deleteMe`, for a test that holds the module open to read it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
BAKKESMOD_PLUGIN_API int deleteMeCalls = 0;
namespace {
PluginHandle emptyHolder;
} // namespace
BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  return &emptyHolder;
}
BAKKESMOD_PLUGIN_API void deleteMe() {
  ++deleteMeCalls;
}
#else
// Never called: a host that checks the record first does not get this far.
BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  return nullptr;
}
BAKKESMOD_PLUGIN_API void deleteMe() {}
#endif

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
