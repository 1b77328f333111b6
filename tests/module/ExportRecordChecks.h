// Checks of a built Velorim module as the host sees it, its export record and the rules of its
// one plug-in instance, written against a symbol lookup so every platform's loader can run them.
// The module is observed as a host observes it (the calls it makes, its log lines, its drawing,
// the texts it saves), never through its memory: these checks do not know the plug-in's class.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "support/SavedTexts.h"

namespace velorim::moduletest {

using BakkesMod::Plugin::PluginHandle;

// A module loaded with the platform's loader; destroying it unloads the module.
class OpenedModule {
public:
  OpenedModule() = default;
  OpenedModule(const OpenedModule &) = delete;
  OpenedModule &operator=(const OpenedModule &) = delete;
  virtual ~OpenedModule() = default;
  // The address of an exported name, or null.
  [[nodiscard]] virtual void *symbol(const char *name) const = 0;
};

// Loads the module afresh on each call.
using ModuleOpener = std::function<std::unique_ptr<OpenedModule>()>;

struct EntryPoints {
  const void *exports = nullptr;
  PluginHandle *(*getPlugin)() = nullptr;
  void (*deleteMe)() = nullptr;
};

// Function addresses come back from the loader as data addresses.
template <typename Function> Function functionAt(void *address) {
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  // Copied, not cast: a cast between data and function pointers is only conditionally supported.
  // NOLINTNEXTLINE(bugprone-bitwise-pointer-cast)
  std::memcpy(static_cast<void *>(&function), static_cast<const void *>(&address), sizeof function);
  return function;
}

// Fails the test, and leaves members null, when a name is missing.
inline EntryPoints findEntryPoints(const OpenedModule &module) {
  EntryPoints found;
  found.exports = module.symbol(BAKKESMOD_EXPORTS_SYMBOL);
  found.getPlugin = functionAt<PluginHandle *(*)()>(module.symbol(BAKKESMOD_GET_PLUGIN_SYMBOL));
  found.deleteMe = functionAt<void (*)()>(module.symbol(BAKKESMOD_DELETE_ME_SYMBOL));
  EXPECT_NE(found.exports, nullptr) << "no \"exports\"";
  EXPECT_NE(found.getPlugin, nullptr) << "no \"getPlugin\"";
  EXPECT_NE(found.deleteMe, nullptr) << "no \"deleteMe\"";
  return found;
}

inline bool complete(const EntryPoints &entry) {
  return entry.exports != nullptr && entry.getPlugin != nullptr && entry.deleteMe != nullptr;
}

// The record's 64 bytes as the host reads them: little-endian, at fixed offsets.
class RecordBytes {
public:
  explicit RecordBytes(const void *record) { std::memcpy(bytes_.data(), record, bytes_.size()); }

  [[nodiscard]] std::uint64_t unsignedAt(std::size_t offset, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
      value = (value << 8U) | bytes_.at(offset + i);
    }
    return value;
  }
  [[nodiscard]] std::int32_t int32At(std::size_t offset) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsignedAt(offset, 4)));
  }
  [[nodiscard]] void *pointerAt(std::size_t offset) const {
    const std::uint64_t raw = unsignedAt(offset, 8);
    void *pointer = nullptr;
    std::memcpy(static_cast<void *>(&pointer), &raw, sizeof pointer);
    return pointer;
  }
  [[nodiscard]] std::string textAt(std::size_t offset) const {
    const auto *text = static_cast<const char *>(pointerAt(offset));
    return text == nullptr ? std::string("<null>") : std::string(text);
  }

private:
  std::array<unsigned char, 64> bytes_{};
};

// Read before any call into the module: the record needs none to be valid.
inline void expectExportRecord(const OpenedModule &module) {
  const EntryPoints entry = findEntryPoints(module);
  ASSERT_TRUE(complete(entry));
  const RecordBytes record(entry.exports);

  EXPECT_EQ(record.int32At(0), 95);
  EXPECT_EQ(record.unsignedAt(4, 4), 0U) << "padding after apiVersion";
  const std::string sourceFileName = record.textAt(8);
  EXPECT_NE(record.pointerAt(8), nullptr);
  EXPECT_FALSE(sourceFileName.empty());
  EXPECT_EQ(record.textAt(16), "Velorim");
  EXPECT_EQ(record.textAt(24), "Velorim plugin");
  EXPECT_EQ(record.textAt(32), "1.0.0.67");
  EXPECT_EQ(record.unsignedAt(40, 4), 1U) << "pluginKind";
  EXPECT_EQ(record.unsignedAt(44, 4), 0U) << "padding after pluginKind";
  EXPECT_EQ(record.pointerAt(48), functionAt<void *>(module.symbol(BAKKESMOD_GET_PLUGIN_SYMBOL)));
  EXPECT_EQ(record.pointerAt(56), functionAt<void *>(module.symbol(BAKKESMOD_DELETE_ME_SYMBOL)));
}

// The handles a host fills in, observable through the host's own use of each.
struct HostHandleUses {
  long console = 0;
  long game = 0;
  friend bool operator==(const HostHandleUses &, const HostHandleUses &) = default;
};
inline HostHandleUses usesOf(const hostsim::Host &host) {
  // Each handle returned is a temporary copy; take that use away again.
  return {host.consoleHandle().use_count() - 1, host.gameHandle().use_count() - 1};
}
inline void fill(BakkesMod::Plugin::BakkesModPlugin &plugin, const hostsim::Host &host) {
  plugin.consoleHandle = host.consoleHandle();
  plugin.gameHandle = host.gameHandle();
}

// A plug-in the test filled in and loaded on a host of its own, seen only through that host.
class HostedPlugin {
public:
  explicit HostedPlugin(BakkesMod::Plugin::BakkesModPlugin &plugin) : plugin_(plugin) {
    unheld = usesOf(host);
    fill(plugin, host);
    plugin.onLoad();
  }
  HostedPlugin(const HostedPlugin &) = delete;
  HostedPlugin &operator=(const HostedPlugin &) = delete;
  ~HostedPlugin() {
    if (loaded_) {
      unload();
    }
  }

  // Past the read-back of the saved progress.
  void readBack() {
    host.advanceClock(3 * hostsim::NanosecondsPerSecond + hostsim::NanosecondsPerSecond / 10);
    host.runDueTimeouts();
  }
  void scoreAt(double kph) {
    host.setInGame(true);
    host.setBallVelocity(hostsim::velocityForKph(kph));
    hostsim::raiseVehicleInput(host);
    hostsim::raiseGoal(host);
  }
  // The attempts line of a frame drawn now, in a game.
  [[nodiscard]] std::string attemptsShown() {
    hostsim::RecordingCanvas frame({1920, 1080});
    host.setInGame(true);
    host.drawFrame(frame);
    for (const auto &call : frame.calls()) {
      if (call.op == hostsim::RecordingCanvas::Op::DrawString &&
          call.text.starts_with("Attempts")) {
        return call.text;
      }
    }
    return "<no attempts line>";
  }
  // `onUnload` and the host's dropping of what the plug-in registered; the plug-in keeps its
  // handles until it is released.
  void finish() {
    plugin_.onUnload();
    host.dropPluginRegistrations();
    loaded_ = false;
  }
  // And the handles back to empty, as before the host filled them.
  void unload() {
    finish();
    plugin_.consoleHandle.reset();
    plugin_.gameHandle.reset();
  }

  hostsim::Host host;
  // The host's handles as used before the plug-in got them.
  HostHandleUses unheld;

private:
  BakkesMod::Plugin::BakkesModPlugin &plugin_;
  bool loaded_ = true;
};

// A plug-in as `getPlugin` makes it, seen from a host with nothing saved: both handles empty;
// loaded, it introduces itself and shows no attempt; read back and unloaded, it saves no
// attempt, no unlocked tile and no hit.
inline void expectFreshPlugin(BakkesMod::Plugin::BakkesModPlugin &plugin) {
  EXPECT_EQ(plugin.consoleHandle, nullptr);
  EXPECT_EQ(plugin.gameHandle, nullptr);
  HostedPlugin hosted(plugin);
  ASSERT_FALSE(hosted.host.consoleLog().empty());
  EXPECT_EQ(hosted.host.consoleLog().front(), "Velorim Plugin Loaded!");
  EXPECT_EQ(hosted.attemptsShown(), "Attempts: 0");
  hosted.readBack();
  hosted.unload();
  EXPECT_EQ(hosted.host.savedValue("velorim_shots"), "0");
  EXPECT_EQ(hosted.host.savedValue("velorim_speeds"), velorim::testing::speedsText({}));
  EXPECT_EQ(hosted.host.savedValue("velorim_counts"), velorim::testing::countsText({}));
  EXPECT_EQ(hosted.host.contractBreaches(), hostsim::ContractBreaches{});
}

inline void expectGetPluginTwiceGivesOneObject(const OpenedModule &module) {
  const EntryPoints entry = findEntryPoints(module);
  ASSERT_TRUE(complete(entry));
  PluginHandle *first = entry.getPlugin();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->get(), nullptr);
  const auto *object = first->get();
  expectFreshPlugin(**first);

  PluginHandle *second = entry.getPlugin();
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->get(), object);
  EXPECT_EQ(second->use_count(), 1);
  entry.deleteMe();
}

inline void expectDeleteMeReleasesOnce(const OpenedModule &module) {
  const EntryPoints entry = findEntryPoints(module);
  ASSERT_TRUE(complete(entry));
  hostsim::Host host;
  std::vector<std::string> trace;
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  const HostHandleUses unheld = usesOf(host);

  // On an empty holder: nothing happens, and the module still works afterwards.
  entry.deleteMe();
  PluginHandle *holder = entry.getPlugin();
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(*holder);
  fill(**holder, host);
  EXPECT_EQ(usesOf(host), (HostHandleUses{unheld.console + 1, unheld.game + 1}));

  {
    const std::weak_ptr<BakkesMod::Plugin::BakkesModPlugin> watched = *holder;
    entry.deleteMe();
    EXPECT_TRUE(watched.expired());
  }
  EXPECT_FALSE(*holder);
  EXPECT_EQ(holder->use_count(), 0);
  EXPECT_EQ(usesOf(host), unheld);

  entry.deleteMe();
  EXPECT_FALSE(*holder);
  EXPECT_EQ(usesOf(host), unheld);
  // The release wrote no variable and no line.
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(host.consoleLog().empty());
}

inline void expectFreshObjectAfterDeleteMe(const OpenedModule &module) {
  const EntryPoints entry = findEntryPoints(module);
  ASSERT_TRUE(complete(entry));
  PluginHandle *holder = entry.getPlugin();
  ASSERT_TRUE(holder != nullptr && *holder);
  {
    HostedPlugin first(**holder);
    first.readBack();
    first.scoreAt(42.0);
    EXPECT_EQ(first.attemptsShown(), "Attempts: 1");
  }
  entry.deleteMe();

  PluginHandle *again = entry.getPlugin();
  EXPECT_EQ(again, holder);
  ASSERT_TRUE(*again);
  EXPECT_EQ(again->use_count(), 1);
  expectFreshPlugin(**again);
  entry.deleteMe();
}

inline void expectHeldCopyOutlivesDeleteMe(const OpenedModule &module) {
  const EntryPoints entry = findEntryPoints(module);
  ASSERT_TRUE(complete(entry));
  PluginHandle *holder = entry.getPlugin();
  ASSERT_TRUE(holder != nullptr && *holder);
  HostedPlugin first(**holder);
  first.readBack();
  first.scoreAt(42.0);

  PluginHandle held = *holder;
  entry.deleteMe();
  EXPECT_FALSE(*holder);
  ASSERT_TRUE(held);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(held->consoleHandle, first.host.consoleHandle());
  // Alive and unchanged: its drawable still draws what it counted.
  EXPECT_EQ(first.attemptsShown(), "Attempts: 1");

  PluginHandle *second = entry.getPlugin();
  EXPECT_EQ(second, holder);
  ASSERT_TRUE(*second);
  EXPECT_NE(second->get(), held.get());
  expectFreshPlugin(**second);
  EXPECT_EQ(first.attemptsShown(), "Attempts: 1");

  // The copy's release runs the module's code: it goes before the module does. The log channel
  // follows the latest onLoad, so the first host's handles were the object's alone.
  first.finish();
  held.reset();
  EXPECT_EQ(usesOf(first.host), first.unheld) << "the object's release kept a host handle";
  entry.deleteMe();
}

// A full cycle on a host: after `onUnload` and `deleteMe` the module's log channel still holds
// the console, and only the module's unloading lets it go.
inline void expectConsoleHeldUntilUnload(const ModuleOpener &open) {
  hostsim::Host host;
  const HostHandleUses unheld = usesOf(host);
  const hostsim::LiveWrappers hostsOwn = host.liveWrappers();
  std::unique_ptr<OpenedModule> module = open();
  ASSERT_NE(module, nullptr);
  const EntryPoints entry = findEntryPoints(*module);
  ASSERT_TRUE(complete(entry));
  PluginHandle *holder = entry.getPlugin();
  ASSERT_TRUE(holder != nullptr && *holder);
  fill(**holder, host);
  (*holder)->onLoad();
  EXPECT_EQ(host.liveWrappers()[hostsim::WrapperKind::CVar], 3);
  (*holder)->onUnload();
  host.dropPluginRegistrations();
  std::vector<std::string> trace;
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  const std::size_t logLines = host.consoleLog().size();
  entry.deleteMe();
  // Saving on the way out was the work of onUnload; the release only lets go.
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(host.consoleLog().size(), logLines);

  EXPECT_EQ(host.liveWrappers(), hostsOwn) << "the object kept a variable past deleteMe";
  EXPECT_EQ(usesOf(host), (HostHandleUses{unheld.console + 1, unheld.game}));
  module.reset();
  EXPECT_EQ(usesOf(host), unheld);
}

inline void expectUnloadReleasesAnUndeletedObject(const ModuleOpener &open) {
  hostsim::Host host;
  const HostHandleUses unheld = usesOf(host);
  std::unique_ptr<OpenedModule> module = open();
  ASSERT_NE(module, nullptr);
  const EntryPoints entry = findEntryPoints(*module);
  ASSERT_TRUE(complete(entry));
  PluginHandle *holder = entry.getPlugin();
  ASSERT_TRUE(holder != nullptr && *holder);
  fill(**holder, host);
  ASSERT_EQ(usesOf(host), (HostHandleUses{unheld.console + 1, unheld.game + 1}));

  module.reset();
  EXPECT_EQ(usesOf(host), unheld) << "the module's teardown left the plug-in object alive";
}

} // namespace velorim::moduletest
