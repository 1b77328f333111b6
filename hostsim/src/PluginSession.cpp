// Loading a plug-in module and driving one plug-in through its life.
//
// A plug-in whose onLoad throws is released as the host releases any plug-in, less onUnload: it
// never finished loading, so it is not asked to tear down what it may not have built. Its
// registrations are dropped, the host's copy released, deleteMe called and the module unloaded,
// and load throws ModuleError "onLoad threw: ..." with the text copied while the module was
// still there to give it.
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "PluginCall.h"
#include "hostsim/Module.h"

namespace hostsim {

PluginModule::PluginModule(const std::filesystem::path &path)
    : library_(std::make_unique<DynamicLibrary>(path)) {
  exports_ = static_cast<const BakkesMod::Plugin::PluginExportRecord *>(
      library_->symbol(BAKKESMOD_EXPORTS_SYMBOL));
  if (exports_ == nullptr) {
    throw ModuleError("module " + path.string() + " has no export record \"" +
                      BAKKESMOD_EXPORTS_SYMBOL + "\": not a plug-in");
  }
  if (exports_->apiVersion != BAKKESMOD_PLUGIN_API_VERSION) {
    throw ModuleError("module " + path.string() + " is built for plug-in interface version " +
                      std::to_string(exports_->apiVersion) + "; this host runs version " +
                      std::to_string(BAKKESMOD_PLUGIN_API_VERSION));
  }
  if (exports_->createFunction == nullptr || exports_->destroyFunction == nullptr) {
    throw ModuleError("module " + path.string() +
                      " has an export record without its create or destroy function");
  }
}

namespace {

// Modules unloaded while an exception was in flight, kept mapped until whoever catches it has
// taken its text: the exception's type and its text may live in the module.
std::mutex keptModulesLock;
std::vector<std::unique_ptr<PluginModule>> keptModules;

} // namespace

void releaseModulesKeptThroughExceptions() {
  std::vector<std::unique_ptr<PluginModule>> released;
  {
    const std::lock_guard lock(keptModulesLock);
    released.swap(keptModules);
  }
}

PluginSession::PluginSession(Host &host, std::filesystem::path modulePath)
    : host_(host), modulePath_(std::move(modulePath)) {}

PluginSession::~PluginSession() {
  if (!loaded()) {
    return;
  }
  // Unwinding, the module's image stays until the catch is done with the exception.
  const bool unwinding = std::uncaught_exceptions() > 0;
  try {
    host_.runDueTimeouts();
    hostimpl::callPlugin("onUnload", {}, [&] { plugin_->onUnload(); });
  } catch (...) { // NOLINT(bugprone-empty-catch)
    // Nothing can catch a throw from here; the plug-in is released all the same.
  }
  release(unwinding);
}

void PluginSession::release(bool keepImage) {
  host_.dropPluginRegistrations();
  // From here the plug-in's code runs in no host callback: what it calls the host is refused.
  {
    const PluginCallScope releasing(host_, "the plug-in's release", false);
    plugin_.reset();
    module_->exports().destroyFunction();
  }
  const PluginCallScope unloading(host_, "the module's unload", false);
  if (keepImage) {
    const std::lock_guard lock(keptModulesLock);
    keptModules.push_back(std::move(module_));
  }
  module_.reset();
}

void PluginSession::load() {
  if (loaded()) {
    return;
  }
  auto module = std::make_unique<PluginModule>(modulePath_);
  BakkesMod::Plugin::PluginHandle *holder = module->exports().createFunction();
  if (holder == nullptr || !*holder) {
    // Whatever `getPlugin` made before it came back empty is the module's to release, and only
    // `deleteMe` can; unloading without it would leave that to the module's teardown, or leak.
    module->exports().destroyFunction();
    throw ModuleError("module " + modulePath_.string() + " made no plug-in object");
  }
  plugin_ = *holder;
  plugin_->consoleHandle = host_.consoleHandle();
  plugin_->gameHandle = host_.gameHandle();
  module_ = std::move(module);
  std::string threw;
  try {
    const PluginCallScope call(host_, "onLoad", true);
    const hostimpl::PluginCallNote note("onLoad", {});
    plugin_->onLoad();
    return;
  } catch (const std::exception &error) {
    threw = std::string("onLoad threw: ") + error.what();
  } catch (...) {
    threw = "onLoad threw something that is not a std::exception";
  }
  release(false);
  throw ModuleError(threw);
}

void PluginSession::unload() {
  if (!loaded()) {
    return;
  }
  // A read-back that came due while nothing else happened still runs before the plug-in goes,
  // as it would on a host whose clock never waits for the driver.
  host_.runDueTimeouts();
  {
    const PluginCallScope call(host_, "onUnload", true);
    hostimpl::callPlugin("onUnload", {}, [&] { plugin_->onUnload(); });
  }
  release(false);
}

} // namespace hostsim
