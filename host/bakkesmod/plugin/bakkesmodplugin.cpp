// The host's plug-in base class. It is compiled into, and exported by, every plug-in module, not
// the host library: the host calls through it into the module.
#include "bakkesmod/plugin/bakkesmodplugin.h"

#include <cstddef>
#include <cstring>
#include <utility>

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
