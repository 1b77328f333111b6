// A module whose export record breaks one rule a host reads it by, chosen by RECORD_FAULT, for
// showing that export-record refuses it instead of passing over it:
//   1: built for interface version 94;       5: a pluginKind without bit 0;
//   2: bytes 4 to 7 not zero;                6: bytes 44 to 47 not zero;
//   3: no sourceFileName;                    7: a createFunction that is not getPlugin;
//   4: an empty pluginClassName;             8: a destroyFunction that is not deleteMe.
// Everything else is a well-behaved module's, so that the one broken rule is all a check sees.
#include <memory>

#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace {

class RecordPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  void onLoad() override {}
  void onUnload() override {}
};

BakkesMod::Plugin::PluginHandle pluginInstance;

BakkesMod::Plugin::PluginHandle *otherCreate() {
  return &pluginInstance;
}

void otherDestroy() {}

} // namespace

extern "C" {

BAKKESMOD_PLUGIN_API BakkesMod::Plugin::PluginHandle *getPlugin() {
  if (!pluginInstance) {
    pluginInstance = std::make_shared<RecordPlugin>();
  }
  return &pluginInstance;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  BakkesMod::Plugin::PluginHandle taken = std::move(pluginInstance);
  taken.reset();
}

BAKKESMOD_PLUGIN_API extern const BakkesMod::Plugin::PluginExportRecord exports;
constinit const BakkesMod::Plugin::PluginExportRecord exports = {
    .apiVersion =
        RECORD_FAULT == 1 ? BAKKESMOD_PLUGIN_API_VERSION - 1 : BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = RECORD_FAULT == 2 ? 1U : 0U,
    .sourceFileName = RECORD_FAULT == 3 ? nullptr : __FILE__,
    .pluginClassName = RECORD_FAULT == 4 ? "" : "RecordPlugin",
    .pluginDisplayName = "Record plug-in",
    .versionString = "1.0",
    .pluginKind = RECORD_FAULT == 5 ? 2U : 1U,
    .reserved1 = RECORD_FAULT == 6 ? 1U : 0U,
    .createFunction = RECORD_FAULT == 7 ? &otherCreate : &getPlugin,
    .destroyFunction = RECORD_FAULT == 8 ? &otherDestroy : &deleteMe,
};

} // extern "C"
