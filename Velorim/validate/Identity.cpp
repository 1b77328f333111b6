// What Velorim's record says and what a fresh Velorim shows: its names and version, and no
// progress on a host that saved none.
#include <cstring>

#include "Overlay.h"
#include "Profile.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace hostsim::validate::velorim {

namespace {

void checkIdentity(CheckContext &context) {
  context.at(1, "the record's texts");
  {
    // The record lies inside the module, so the library has to stay loaded until the last of its
    // texts has been compared.
    const DynamicLibrary library(context.options.module);
    const auto *record = static_cast<const BakkesMod::Plugin::PluginExportRecord *>(
        library.symbol(BAKKESMOD_EXPORTS_SYMBOL));
    context.require(record != nullptr, "the module exports no \"exports\"");
    // Pointers to members let one loop read all three texts, and the field name serves the failure
    // message.
    static constexpr struct {
      const char *field;
      const char *BakkesMod::Plugin::PluginExportRecord::*text;
      const char *expected;
    } Texts[] = {
        {"pluginClassName", &BakkesMod::Plugin::PluginExportRecord::pluginClassName, "Velorim"},
        {"pluginDisplayName", &BakkesMod::Plugin::PluginExportRecord::pluginDisplayName,
         "Velorim plugin"},
        {"versionString", &BakkesMod::Plugin::PluginExportRecord::versionString, "1.0.0.67"},
    };
    for (const auto &text : Texts) {
      const char *seen = record->*text.text;
      // The null test must come first, since strcmp may not be given a null pointer.
      context.require(seen != nullptr && std::strcmp(seen, text.expected) == 0, [&] {
        return std::string(text.field) + " is \"" + (seen == nullptr ? "<null>" : seen) +
               "\", not \"" + text.expected + "\"";
      });
    }
    context.require(record->pluginKind == 1, [&] {
      return "pluginKind is " + std::to_string(record->pluginKind) + ", not 1";
    });
  }

  context.at(2, "a fresh object after a whole load");
  {
    // A first object goes through a full load, read-back, goal and unload. Its saved values are
    // not passed on, so if the next object shows tile 42 or an attempt, that state outlived the
    // object inside the module.
    Rig rig(context.options.module, {});
    rig.load();
    rig.runPendingTimeouts();
    rig.goalAt(42);
    rig.unload();
  }
  // Looked at before the read-back, which would restore whatever the host saved.
  Rig rig(context.options.module, {});
  rig.load();
  std::string why;
  const auto view = look(rig, why);
  if (!view) {
    context.fail(why);
  }
  context.require(view->attempts == 0 && view->highlighted() == -1,
                  "a fresh object shows attempts or a highlight");
  // Locked is the only look accepted, whatever the green or blue of another would be.
  for (const TileLook &tile : view->tiles) {
    context.require(tile.kind == TileLook::Kind::Locked,
                    "a fresh object on an empty host shows an unlocked tile");
  }
  rig.unload();
}

} // namespace

void addIdentityCheck(std::vector<Check> &checks) {
  // The count of two matches the two numbered steps of the check.
  checks.push_back({"velorim-identity",
                    "the record names Velorim and its version; a fresh object shows no progress",
                    checkIdentity, 15, [](const Options &) { return std::int64_t{2}; }});
}

} // namespace hostsim::validate::velorim
