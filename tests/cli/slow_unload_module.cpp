// A plug-in whose onUnload takes seconds, so that a test can reach a host in the middle of its
// close: it logs that it has begun, then waits.
#include <chrono>
#include <thread>

#include "PluginModuleEntry.h"

namespace {

class SlowUnloadPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  void onLoad() override { consoleHandle->log("slow plug-in loaded"); }
  void onUnload() override {
    consoleHandle->log("slow plug-in unloading");
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
};

} // namespace

HOSTSIM_PLUGIN_MODULE(SlowUnloadPlugin, "SlowUnload", "Slow unload plugin", "0.0.0.1")
