// The benchmarks' host on the null host. Modules are loaded with the platform loader directly:
// the null host has no module loader of its own, and the module finds the null host because
// it is the `pluginsdk` already loaded into this process.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "BenchHost.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "nullhost/NullHost.h"

namespace velorim::bench {

// Backs BenchHost with a nullhost::NullHost held in Impl, and runs whole module cycles through
// dlopen. Most methods hand straight over to that host; recordFrame also converts its calls into
// the benchmarks' DrawCall. cycleModule pairs the host with a LoadedModule, whose lifetime bounds
// the use of everything that comes from the module. The constants here tell the shared benchmark
// code which host it was linked with; they get external linkage from the extern declarations in
// BenchHost.h.
const bool RunsOnNullHost = true;
const char HostSuffix[] = "-null";

namespace {

// Unloads the module however the cycle ends.
class LoadedModule {
public:
  // RTLD_NOW resolves every function symbol at load, so an unresolved one fails here and not in
  // the middle of a cycle. RTLD_LOCAL keeps the module's symbols from serving libraries loaded
  // later.
  explicit LoadedModule(const std::filesystem::path &path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char *reason = dlerror();
      throw std::runtime_error("cannot load module " + path.string() + ": " +
                               (reason != nullptr ? reason : "unknown reason"));
    }
    exports_ = static_cast<const BakkesMod::Plugin::PluginExportRecord *>(
        dlsym(handle_, BAKKESMOD_EXPORTS_SYMBOL));
    if (exports_ == nullptr || exports_->apiVersion != BAKKESMOD_PLUGIN_API_VERSION ||
        exports_->createFunction == nullptr || exports_->destroyFunction == nullptr) {
      // Closed by hand because a constructor that throws never gets its destructor run.
      dlclose(handle_);
      throw std::runtime_error("module " + path.string() + " has no usable export record");
    }
  }
  // A copy would close the same handle a second time.
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;
  ~LoadedModule() { dlclose(handle_); }

  [[nodiscard]] const BakkesMod::Plugin::PluginExportRecord &exports() const { return *exports_; }

private:
  void *handle_;
  const BakkesMod::Plugin::PluginExportRecord *exports_ = nullptr;
};

} // namespace

struct BenchHost::Impl {
  nullhost::NullHost host;
};

BenchHost::BenchHost() : impl_(std::make_unique<Impl>()) {}

BenchHost::~BenchHost() = default;

std::shared_ptr<CVarManagerWrapper> BenchHost::consoleHandle() const {
  return impl_->host.consoleHandle();
}

std::shared_ptr<GameWrapper> BenchHost::gameHandle() const {
  return impl_->host.gameHandle();
}

// All four settings are made on each call, so a benchmark need not prepare the host's state first.
void BenchHost::play(Vector velocity) {
  impl_->host.setInGame(true);
  impl_->host.setGameStateValid(true);
  impl_->host.setBallValid(true);
  impl_->host.setBallVelocity(velocity);
}

void BenchHost::runReadBack() {
  impl_->host.runTimeouts();
}

void BenchHost::drawFrame(Vector2 size) {
  impl_->host.drawFrame(size);
}

std::vector<DrawCall> BenchHost::recordFrame(Vector2 size) {
  std::vector<DrawCall> calls;
  for (auto &call : impl_->host.recordFrame(size)) {
    // The cast carries the number across, so both Op enumerations must list their operations in
    // the same order. The text is moved, as the host's record is not read again here.
    calls.push_back(DrawCall{static_cast<DrawCall::Op>(call.op),
                             {call.color[0], call.color[1], call.color[2], call.color[3]},
                             call.vector,
                             std::move(call.text),
                             call.xScale,
                             call.yScale});
  }
  return calls;
}

std::optional<std::string> BenchHost::variableValue(std::string_view name) const {
  return impl_->host.variableValue(name);
}

void BenchHost::dropPluginRegistrations() {
  impl_->host.dropPluginRegistrations();
}

std::size_t BenchHost::cycleModule(const std::filesystem::path &module, bool withPlugin) {
  nullhost::NullHost &host = impl_->host;
  // Declared before `plugin`, so it is destroyed after it: the object's code must still be mapped
  // when the handle goes, also when onLoad throws.
  const LoadedModule loaded(module);
  BakkesMod::Plugin::PluginHandle *holder = loaded.exports().createFunction();
  if (holder == nullptr || !*holder) {
    throw std::runtime_error("the module made no plug-in object");
  }
  BakkesMod::Plugin::PluginHandle plugin = *holder;
  plugin->consoleHandle = host.consoleHandle();
  plugin->gameHandle = host.gameHandle();
  if (withPlugin) {
    plugin->onLoad();
    plugin->onUnload();
  }
  // Taken after onUnload and before the drop, so it shows what was still registered at that point.
  const std::size_t held = host.registrations();
  host.dropPluginRegistrations();
  // The host's own handle goes first, then destroyFunction lets the module release its side; the
  // module is unloaded only on return.
  plugin.reset();
  loaded.exports().destroyFunction();
  return held;
}

} // namespace velorim::bench
