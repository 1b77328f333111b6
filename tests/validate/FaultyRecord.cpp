// A module whose export record breaks one rule a host reads it by, chosen by RECORD_FAULT, for
// showing that export-record refuses it instead of passing over it:
//   1: built for interface version 94;          8: a destroyFunction that is not deleteMe;
//   2: bytes 4 to 7 not zero;                   9: no record exported at all;
//   3: no sourceFileName;                      10: no getPlugin exported (the record's create
//   4: an empty pluginClassName;                   function goes by another name);
//   5: a pluginKind without bit 0;             11: no pluginClassName;
//   6: bytes 44 to 47 not zero;                12: no pluginDisplayName;
//   7: a createFunction that is not getPlugin; 13: no versionString.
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

[[maybe_unused]] BakkesMod::Plugin::PluginHandle *otherCreate() {
  return &pluginInstance;
}

[[maybe_unused]] void otherDestroy() {}

} // namespace

#if RECORD_FAULT == 10
#define RECORD_CREATE_FUNCTION makePlugin
#else
#define RECORD_CREATE_FUNCTION getPlugin
#endif

extern "C" {

BAKKESMOD_PLUGIN_API BakkesMod::Plugin::PluginHandle *RECORD_CREATE_FUNCTION() {
  if (!pluginInstance) {
    pluginInstance = std::make_shared<RecordPlugin>();
  }
  return &pluginInstance;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  BakkesMod::Plugin::PluginHandle taken = std::move(pluginInstance);
  taken.reset();
}

#if RECORD_FAULT != 9
BAKKESMOD_PLUGIN_API extern const BakkesMod::Plugin::PluginExportRecord exports;
constinit const BakkesMod::Plugin::PluginExportRecord exports = {
    .apiVersion =
        RECORD_FAULT == 1 ? BAKKESMOD_PLUGIN_API_VERSION - 1 : BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = RECORD_FAULT == 2 ? 1U : 0U,
    .sourceFileName = RECORD_FAULT == 3 ? nullptr : __FILE__,
    .pluginClassName = RECORD_FAULT == 4    ? ""
                       : RECORD_FAULT == 11 ? nullptr
                                            : "RecordPlugin",
    .pluginDisplayName = RECORD_FAULT == 12 ? nullptr : "Record plug-in",
    .versionString = RECORD_FAULT == 13 ? nullptr : "1.0",
    .pluginKind = RECORD_FAULT == 5 ? 2U : 1U,
    .reserved1 = RECORD_FAULT == 6 ? 1U : 0U,
    .createFunction = RECORD_FAULT == 7 ? &otherCreate : &RECORD_CREATE_FUNCTION,
    .destroyFunction = RECORD_FAULT == 8 ? &otherDestroy : &deleteMe,
};
#endif

} // extern "C"
