// A module whose getPlugin and deleteMe break one rule of the one plug-in instance behind them,
// chosen by INSTANCE_FAULT, for showing that instance-rules refuses it instead of passing over it:
//   1: getPlugin gives no plug-in;
//   2: every getPlugin gives the other of two holders;
//   3: every getPlugin makes a new object;
//   4: getPlugin keeps a second use of the object it makes;
//   5: deleteMe does nothing;
//   6: deleteMe empties the holder but keeps the object;
//   7: deleteMe on an empty holder makes an object;
//   8: after deleteMe, getPlugin moves on to another holder;
//   9: the next object is given the console of the one deleteMe released;
//  10: deleteMe keeps the object when somebody else still holds it;
//  11: deleteMe takes the console from the object before it lets go of it;
//  12: getPlugin gives back an object somebody else still holds;
//  13: an object that dies outside deleteMe keeps its console until the module is unloaded.
// The export record is a well-behaved module's, so that the broken rule is all a check sees.
#include <array>
#include <cstddef>
#include <memory>

#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace {

constexpr int Fault = INSTANCE_FAULT;

class InstancePlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  InstancePlugin() = default;
  InstancePlugin(const InstancePlugin &) = delete;
  InstancePlugin &operator=(const InstancePlugin &) = delete;
  ~InstancePlugin() {
    if (Fault == 13 && !insideDeleteMe && consoleHandle) {
      // Room enough for every object one check lets die that way; nothing to allocate here.
      static std::array<std::shared_ptr<CVarManagerWrapper>, 4> kept;
      static std::size_t count = 0;
      if (count < kept.size()) {
        kept.at(count++) = consoleHandle;
      }
    }
  }
  void onLoad() override {}
  void onUnload() override {}

  // Set while deleteMe lets go of the object.
  static inline bool insideDeleteMe = false;
};

std::array<BakkesMod::Plugin::PluginHandle, 2> holders;
int current = 0;
// What faults 4, 6 and 10 keep of an object, and what 9 and 12 remember of the last one.
BakkesMod::Plugin::PluginHandle kept;
std::weak_ptr<BakkesMod::Plugin::BakkesModPlugin> lastMade;
std::weak_ptr<CVarManagerWrapper> lastConsole;

} // namespace

extern "C" {

BAKKESMOD_PLUGIN_API BakkesMod::Plugin::PluginHandle *getPlugin() {
  if (Fault == 1) {
    return nullptr;
  }
  if (Fault == 2) {
    current = 1 - current;
  }
  BakkesMod::Plugin::PluginHandle &holder = holders.at(static_cast<std::size_t>(current));
  if (!holder || Fault == 3) {
    const BakkesMod::Plugin::PluginHandle alive = lastMade.lock();
    holder = Fault == 12 && alive ? alive : std::make_shared<InstancePlugin>();
    if (Fault == 4) {
      kept = holder;
    }
    if (Fault == 9) {
      holder->consoleHandle = lastConsole.lock();
    }
    lastMade = holder;
  }
  return &holder;
}

BAKKESMOD_PLUGIN_API void deleteMe() {
  BakkesMod::Plugin::PluginHandle &holder = holders.at(static_cast<std::size_t>(current));
  if (Fault == 5) {
    return;
  }
  if (Fault == 7 && !holder) {
    holder = std::make_shared<InstancePlugin>();
    return;
  }
  if (holder) {
    const bool onlyUse = holder.use_count() == 1;
    if (Fault == 6 || (Fault == 10 && !onlyUse)) {
      kept = holder;
    }
    if (Fault == 9) {
      lastConsole = holder->consoleHandle;
    }
    if (Fault == 11) {
      holder->consoleHandle.reset();
    }
  }
  BakkesMod::Plugin::PluginHandle taken = std::move(holder);
  InstancePlugin::insideDeleteMe = true;
  taken.reset();
  InstancePlugin::insideDeleteMe = false;
  if (Fault == 8) {
    current = 1;
  }
}

BAKKESMOD_PLUGIN_API extern const BakkesMod::Plugin::PluginExportRecord exports;
constinit const BakkesMod::Plugin::PluginExportRecord exports = {
    .apiVersion = BAKKESMOD_PLUGIN_API_VERSION,
    .reserved0 = 0,
    .sourceFileName = __FILE__,
    .pluginClassName = "InstancePlugin",
    .pluginDisplayName = "Instance plug-in",
    .versionString = "1.0",
    .pluginKind = 1,
    .reserved1 = 0,
    .createFunction = &getPlugin,
    .destroyFunction = &deleteMe,
};

} // extern "C"
