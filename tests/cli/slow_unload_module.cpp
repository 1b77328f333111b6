// A plug-in whose onUnload takes seconds, so that a test can reach a host in the middle of its
// close: it logs that it has begun, then waits.
#include <chrono>
#include <memory>
#include <thread>

#include "bakkesmod/plugin/bakkesmodplugin.h"

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

namespace {

class SlowUnloadPlugin final : public BakkesModPlugin {
public:
  void onLoad() override { consoleHandle->log("slow plug-in loaded"); }
  void onUnload() override {
    consoleHandle->log("slow plug-in unloading");
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
};

PluginHandle pluginInstance;

} // namespace

extern "C" {

BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  if (!pluginInstance) {
    pluginInstance = std::make_shared<SlowUnloadPlugin>();
  }
  return &pluginInstance;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  pluginInstance.reset();
}

BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
constinit const PluginExportRecord exports = {
    BAKKESMOD_PLUGIN_API_VERSION,
    0,
    __FILE__,
    "SlowUnload",
    "Slow unload plugin",
    "0.0.0.1",
    1,
    0,
    &getPlugin,
    &deleteMe,
};

} // extern "C"
