// What the host finds in the module: the export record, the entry points that create and release
// the one plug-in object, and the host's plug-in base class, which every module defines itself.
#include <cstring>
#include <memory>
#include <utility>

#include "Velorim/LogChannel.h"
#include "Velorim/Velorim.h"
#include "Velorim/version.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginExportRecord;
using BakkesMod::Plugin::PluginHandle;

// Both module-wide handles are defined here, in this order, so that module teardown (which
// destroys them in reverse) releases the console before the plug-in.
namespace {
PluginHandle pluginInstance;
} // namespace

std::shared_ptr<CVarManagerWrapper> velorim::sharedConsoleHandle;

extern "C" {

BAKKESMOD_PLUGIN_API PluginHandle *getPlugin() {
  if (!pluginInstance) {
    // The handle is made for the concrete class: its last release tears down a `Velorim`
    // although the base destructor is not virtual. If making the handle's record fails, the
    // object is freed and the holder stays empty.
    pluginInstance = PluginHandle(new Velorim());
  }
  return &pluginInstance;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  // Empty the holder before anything is released, so nothing released can reach it half-done.
  PluginHandle taken = std::move(pluginInstance);
  taken.reset();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): read by the host as data
BAKKESMOD_PLUGIN_API extern const PluginExportRecord exports;
constinit const PluginExportRecord exports = {
    .apiVersion = BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = 0,
    .sourceFileName = __FILE__,
    .pluginClassName = "Velorim",
    .pluginDisplayName = "Velorim plugin",
    .versionString = VELORIM_VERSION_TEXT,
    .pluginKind = 1,
    .reserved1 = 0,
    .createFunction = &getPlugin,
    .destroyFunction = &deleteMe,
};

} // extern "C"

namespace BakkesMod::Plugin {

BakkesModPlugin::BakkesModPlugin() = default;

BakkesModPlugin::BakkesModPlugin(const BakkesModPlugin &other) = default;

BakkesModPlugin::BakkesModPlugin(BakkesModPlugin &&other) noexcept
    : consoleHandle(std::move(other.consoleHandle)), gameHandle(std::move(other.gameHandle)) {}

// shared_ptr assignment adds the source's use before it drops the target's, so each handle's
// count goes up before it comes down; assigning an object to itself changes nothing at all.
BakkesModPlugin &BakkesModPlugin::operator=(const BakkesModPlugin &other) {
  if (this != &other) {
    consoleHandle = other.consoleHandle;
    gameHandle = other.gameHandle;
  }
  return *this;
}

BakkesModPlugin &BakkesModPlugin::operator=(BakkesModPlugin &&other) noexcept {
  if (this != &other) {
    consoleHandle = std::move(other.consoleHandle);
    gameHandle = std::move(other.gameHandle);
  }
  return *this;
}

BakkesModPlugin::~BakkesModPlugin() {
  gameHandle.reset();
  consoleHandle.reset();
}

void BakkesModPlugin::__autoclassinit2(unsigned long long size) {
  std::memset(static_cast<void *>(this), 0, static_cast<std::size_t>(size));
}

void BakkesModPlugin::onLoad() {}

void BakkesModPlugin::onUnload() {}

} // namespace BakkesMod::Plugin
