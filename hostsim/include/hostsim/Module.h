// Loading a plug-in module the way the host does, and driving one plug-in through its life.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Export.h"
#include "hostsim/Host.h"

namespace hostsim {

// A module that cannot be loaded or used: the message names the file and the reason.
class HOSTSIM_API ModuleError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A module loaded with the platform's loader (dlopen, LoadLibrary); unloaded when destroyed.
class HOSTSIM_API DynamicLibrary {
public:
  // Throws ModuleError with the loader's reason.
  explicit DynamicLibrary(const std::filesystem::path &path);
  DynamicLibrary(const DynamicLibrary &) = delete;
  DynamicLibrary &operator=(const DynamicLibrary &) = delete;
  ~DynamicLibrary();

  // The address of an exported name, or null.
  [[nodiscard]] void *symbol(const char *name) const;
  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
  void *handle_ = nullptr;
};

// A loaded plug-in module whose export record the host accepted.
class HOSTSIM_API PluginModule {
public:
  // Loads the module and checks its export record; throws ModuleError for a module that cannot
  // be loaded, has no `exports`, or is built for another interface version.
  explicit PluginModule(const std::filesystem::path &path);

  [[nodiscard]] const BakkesMod::Plugin::PluginExportRecord &exports() const { return *exports_; }
  [[nodiscard]] const DynamicLibrary &library() const { return *library_; }

private:
  std::unique_ptr<DynamicLibrary> library_;
  const BakkesMod::Plugin::PluginExportRecord *exports_ = nullptr;
};

// One plug-in on one host, from module load to module unload, in the order a host must keep:
// load: load the module, `getPlugin`, copy the handle, fill both host handles, `onLoad`;
// unload: the timeouts already due, `onUnload`, drop every registration, release the host's
// copy, `deleteMe`, unload.
class HOSTSIM_API PluginSession {
public:
  PluginSession(Host &host, std::filesystem::path modulePath);
  PluginSession(const PluginSession &) = delete;
  PluginSession &operator=(const PluginSession &) = delete;
  // Unloads a plug-in that is still loaded.
  ~PluginSession();

  // Throws ModuleError; nothing stays loaded when it does. An onLoad that throws is told as
  // "onLoad threw: ...", and the plug-in is released without onUnload.
  void load();
  void unload();
  [[nodiscard]] bool loaded() const { return module_ != nullptr; }
  // The plug-in while loaded, else null.
  [[nodiscard]] BakkesMod::Plugin::BakkesModPlugin *plugin() const { return plugin_.get(); }
  // The module while loaded, else null.
  [[nodiscard]] const PluginModule *module() const { return module_.get(); }

private:
  // Drops the registrations, releases the host's copy, calls deleteMe and unloads the module,
  // or keeps its image mapped for an exception in flight.
  void release(bool keepImage);

  Host &host_;
  std::filesystem::path modulePath_;
  std::unique_ptr<PluginModule> module_;
  BakkesMod::Plugin::PluginHandle plugin_;
};

// A session destroyed while an exception is in flight unloads its plug-in but keeps the module's
// image mapped, since the exception's type and text may live in it; whoever catches the exception
// calls this once it has copied what it needs. [driver, outside any plug-in call]
HOSTSIM_API void releaseModulesKeptThroughExceptions();

} // namespace hostsim
