// The plug-in side of the host boundary: the base class every plug-in derives from, the record a
// module exports so the host can find it, and the module entry points the host calls.
//
// A host drives a module in this order, and the module relies on it:
//   1. load the module; read `exports` (valid without any call);
//   2. call `exports.createFunction` (`getPlugin`) and read the plug-in through the handle it
//      returns; it may keep copies of that handle, but must release them before step 7;
//   3. fill the plug-in's `consoleHandle` and `gameHandle`;
//   4. call `onLoad`, then run the callables it registered, one at a time;
//   5. call `onUnload` while the handles still refer to a working host;
//   6. drop every callable the plug-in registered (the plug-in unregisters nothing itself);
//   7. call `exports.destroyFunction` (`deleteMe`), then unload the module.
// `getPlugin` and `deleteMe` take no lock: call them one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

// Unlike the wrappers, the base class is compiled into, and exported by, the plug-in module.
#if defined(_WIN32)
#if defined(BAKKESMOD_PLUGIN_BUILDING)
#define BAKKESMOD_PLUGIN_API __declspec(dllexport)
#else
#define BAKKESMOD_PLUGIN_API
#endif
#else
#define BAKKESMOD_PLUGIN_API __attribute__((visibility("default")))
#endif

// The version of the plug-in interface a module is built for; a host refuses any other.
#define BAKKESMOD_PLUGIN_API_VERSION 95

namespace BakkesMod::Plugin {

// The host's plug-in base class. The host fills both handles after `getPlugin` and before
// `onLoad`; a plug-in only reads them. The destructor is deliberately not virtual: the module
// owns its plug-in through a shared handle made for the concrete class, which destroys it as
// that class.
class BAKKESMOD_PLUGIN_API BakkesModPlugin {
public:
  // Both handles empty.
  BakkesModPlugin();
  // Shares both handles of `other`.
  BakkesModPlugin(const BakkesModPlugin &other);
  // Takes both handles over, leaving those of `other` empty.
  BakkesModPlugin(BakkesModPlugin &&other) noexcept;
  // Handle by handle, `consoleHandle` first; self-assignment changes nothing.
  BakkesModPlugin &operator=(const BakkesModPlugin &other);
  BakkesModPlugin &operator=(BakkesModPlugin &&other) noexcept;
  // Releases `gameHandle`, then `consoleHandle`.
  ~BakkesModPlugin();

  // Zeroes the first `size` bytes of the object. Exported because code built against the
  // host's headers with the host's own compiler may call it before construction.
  // NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
  void __autoclassinit2(unsigned long long size);

  // Called by the host once per object, after it filled both handles. Does nothing here.
  virtual void onLoad();
  // Called by the host on the live object before it releases it. Does nothing here.
  virtual void onUnload();

  std::shared_ptr<CVarManagerWrapper> consoleHandle;
  std::shared_ptr<GameWrapper> gameHandle;
};

// Made by `getPlugin` on first call, released by `deleteMe`. The host reads, and may copy, the
// handle whose address `getPlugin` returns; it never replaces it.
using PluginHandle = std::shared_ptr<BakkesModPlugin>;
using CreateFunction = PluginHandle *(*)();
using DestroyFunction = void (*)();

// The record a module exports under the name `exports`. 64 bytes, little-endian; every text
// lives as long as the module. No code of the module reads or writes it after load.
struct PluginExportRecord {
  std::int32_t apiVersion;         // offset 0: BAKKESMOD_PLUGIN_API_VERSION
  std::uint32_t reserved0;         // offset 4: zero
  const char *sourceFileName;      // offset 8: where the module's main source was compiled
  const char *pluginClassName;     // offset 16
  const char *pluginDisplayName;   // offset 24
  const char *versionString;       // offset 32
  std::uint32_t pluginKind;        // offset 40: type flags; bit 0 is an ordinary plug-in
  std::uint32_t reserved1;         // offset 44: zero
  CreateFunction createFunction;   // offset 48: `getPlugin`
  DestroyFunction destroyFunction; // offset 56: `deleteMe`
};

static_assert(sizeof(void *) == 8, "the plug-in interface is 64-bit only");
static_assert(sizeof(PluginExportRecord) == 64);
static_assert(offsetof(PluginExportRecord, sourceFileName) == 8);
static_assert(offsetof(PluginExportRecord, pluginKind) == 40);
static_assert(offsetof(PluginExportRecord, createFunction) == 48);
static_assert(offsetof(PluginExportRecord, destroyFunction) == 56);

} // namespace BakkesMod::Plugin

// The names a host looks up in a module.
#define BAKKESMOD_EXPORTS_SYMBOL "exports"
#define BAKKESMOD_GET_PLUGIN_SYMBOL "getPlugin"
#define BAKKESMOD_DELETE_ME_SYMBOL "deleteMe"
