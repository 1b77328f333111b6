// The baseline module: a plug-in that does the least a plug-in can (one log line on load), built
// with the same compiler, flags and C++ run-time as the modules the validator checks. What its
// load cycles keep is the loader's and the run-time's share; the validator holds a module only
// to what it keeps beyond that.
#include <string>

#include "PluginModuleEntry.h"

namespace {

class BaselinePlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  void onLoad() override { consoleHandle->log(std::string("baseline loaded")); }
  void onUnload() override {}
};

} // namespace

HOSTSIM_PLUGIN_MODULE(BaselinePlugin, "BaselinePlugin", "Validator baseline", "1.0")
