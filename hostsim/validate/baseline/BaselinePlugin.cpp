// The baseline module: a plug-in that does the least a plug-in can (one log line on load), built
// with the same compiler, flags and C++ run-time as the modules the validator checks. What its
// load cycles keep is the loader's and the run-time's share; the validator holds a module only
// to what it keeps beyond that.
#include <memory>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

namespace {

class BaselinePlugin final : public BakkesModPlugin {
public:
  void onLoad() override { consoleHandle->log(std::string("baseline loaded")); }
  void onUnload() override {}
};

PluginHandle pluginInstance;

} // namespace

extern "C" {

BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  if (!pluginInstance) {
    pluginInstance = std::make_shared<BaselinePlugin>();
  }
  return &pluginInstance;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  PluginHandle taken = std::move(pluginInstance);
  taken.reset();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by the host as data
BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
constinit const PluginExportRecord exports = {
    .apiVersion = BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = 0,
    .sourceFileName = __FILE__,
    .pluginClassName = "BaselinePlugin",
    .pluginDisplayName = "Validator baseline",
    .versionString = "1.0",
    .pluginKind = 1,
    .reserved1 = 0,
    .createFunction = &getPlugin,
    .destroyFunction = &deleteMe,
};

} // extern "C"
