// The benchmarks' host on the simulated host: its manual clock, a console that keeps no log and
// canvases that keep nothing.
#include <utility>

#include "BenchHost.h"
#include "hostsim/Canvas.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace velorim::bench {

// Implements the benchmarks' host by forwarding to a hostsim::Host held behind Impl, which keeps
// the simulator's types inside this source. Time moves by hand: runReadBack advances the clock and
// then runs whatever has fallen due. Frames go either to a canvas that discards them or to one
// whose calls are copied out, and cycleModule takes a separately loaded module through a whole
// life on the same host.
const bool RunsOnNullHost = false;
const char HostSuffix[] = "";

struct BenchHost::Impl {
  hostsim::Host host;
};

BenchHost::BenchHost() : impl_(std::make_unique<Impl>()) {
  impl_->host.keepConsoleLog(false);
}

// Defaulted here, where Impl is a complete type, as destroying it requires.
BenchHost::~BenchHost() = default;

std::shared_ptr<CVarManagerWrapper> BenchHost::consoleHandle() const {
  return impl_->host.consoleHandle();
}

std::shared_ptr<GameWrapper> BenchHost::gameHandle() const {
  return impl_->host.gameHandle();
}

void BenchHost::play(Vector velocity) {
  impl_->host.setInGame(true);
  impl_->host.setGameStateValid(true);
  impl_->host.setBallValid(true);
  impl_->host.setBallVelocity(velocity);
}

void BenchHost::runReadBack() {
  // The last step is due 3 s after load.
  impl_->host.advanceClock(4 * hostsim::NanosecondsPerSecond);
  // Moving the clock runs nothing by itself here, so this call has to follow it.
  impl_->host.runDueTimeouts();
}

void BenchHost::drawFrame(Vector2 size) {
  hostsim::NullCanvas canvas(size);
  impl_->host.drawFrame(canvas);
}

std::vector<DrawCall> BenchHost::recordFrame(Vector2 size) {
  hostsim::RecordingCanvas recording(size);
  impl_->host.drawFrame(recording);
  std::vector<DrawCall> calls;
  for (const auto &call : recording.calls()) {
    // The cast carries the number over unchanged, so both enumerations must give each operation
    // the same value.
    calls.push_back(DrawCall{static_cast<DrawCall::Op>(call.op),
                             {call.color.red, call.color.green, call.color.blue, call.color.alpha},
                             call.vector,
                             call.text,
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
  hostsim::Host &host = impl_->host;
  const hostsim::PluginModule loaded(module);
  BakkesMod::Plugin::PluginHandle *holder = loaded.exports().createFunction();
  // Covers both a missing holder and a holder with an empty handle, before either is used.
  if (holder == nullptr || !*holder) {
    throw hostsim::ModuleError("the module made no plug-in object");
  }
  BakkesMod::Plugin::PluginHandle plugin = *holder;
  plugin->consoleHandle = host.consoleHandle();
  plugin->gameHandle = host.gameHandle();
  // Without the plug-in's part, loading, object creation and teardown still happen, which makes
  // that cycle the floor.
  if (withPlugin) {
    plugin->onLoad();
    plugin->onUnload();
  }
  // Counted after onUnload but before the drop, which would otherwise clear what is being counted.
  const hostsim::Registrations held = host.registrations();
  host.dropPluginRegistrations();
  // The local handle is given up before the module destroys its own, and both happen while loaded
  // is still in scope.
  plugin.reset();
  loaded.exports().destroyFunction();
  return held.hooks + held.drawables + held.commands + held.pendingTimeouts;
}

} // namespace velorim::bench
