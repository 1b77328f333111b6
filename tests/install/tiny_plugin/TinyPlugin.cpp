// The smallest plug-in a host takes: the export record, the two entry points, the base class's
// members (every module defines them itself) and one console variable the session can check.
#include <cstring>
#include <memory>

#include "bakkesmod/plugin/bakkesmodplugin.h"

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

namespace {

class TinyPlugin final : public BakkesModPlugin {
public:
  void onLoad() override {
    consoleHandle->log("TinyPlugin loaded");
    // Done while loading, so the variable exists once the "loaded" line has been logged and onLoad
    // has returned.
    consoleHandle->registerCvar("tiny_greeting", "hello from the installed kit", "A greeting", true,
                                false, 0.0F, false, 0.0F, true);
  }
  void onUnload() override { consoleHandle->log("TinyPlugin unloaded"); }
};

// Empty until getPlugin() fills it. Both entry points work on this one handle.
PluginHandle pluginInstance;

} // namespace

extern "C" {

// Creates the plug-in on the first call and hands out the address of the same handle afterwards,
// so repeated calls don't make a second object.
BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  if (!pluginInstance) {
    pluginInstance = std::make_shared<TinyPlugin>();
  }
  return &pluginInstance;
}

// Gives up this module's share of the plug-in. The object ends once no other copy of the handle
// holds it, and a later getPlugin() would build a new one.
BAKKESMOD_PLUGIN_API void deleteMe() {
  pluginInstance.reset();
}

// This declaration gives the record external linkage. A const object at namespace scope is
// otherwise local to its file, and the host couldn't find it by name.
BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
// constinit makes the build fail if the record would need code to run at start-up.
constinit const PluginExportRecord exports = {
    BAKKESMOD_PLUGIN_API_VERSION,
    0,
    __FILE__,
    "TinyPlugin",
    "Tiny plugin",
    "0.0.0.1",
    1,
    0,
    &getPlugin,
    &deleteMe,
};

} // extern "C"

namespace BakkesMod::Plugin {

BakkesModPlugin::BakkesModPlugin() = default;
BakkesModPlugin::BakkesModPlugin(const BakkesModPlugin &other) = default;
BakkesModPlugin::BakkesModPlugin(BakkesModPlugin &&other) noexcept = default;
BakkesModPlugin &BakkesModPlugin::operator=(const BakkesModPlugin &other) = default;
BakkesModPlugin &BakkesModPlugin::operator=(BakkesModPlugin &&other) noexcept = default;
BakkesModPlugin::~BakkesModPlugin() = default;
void BakkesModPlugin::__autoclassinit2(unsigned long long size) {
  std::memset(static_cast<void *>(this), 0, static_cast<std::size_t>(size));
}
void BakkesModPlugin::onLoad() {}
void BakkesModPlugin::onUnload() {}

} // namespace BakkesMod::Plugin
