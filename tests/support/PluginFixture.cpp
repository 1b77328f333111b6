// The in-process world: host, plug-in and the two clocks moved together.
#include "support/PluginFixture.h"

#include <cmath>

#include "support/ManualSteadyClock.h"

namespace velorim::testing {

float unitsPerSecondFor(double kph) {
  return hostsim::velocityForKph(kph).X;
}

Velorim &PluginTest::createPlugin() {
  BakkesMod::Plugin::PluginHandle *holder = getPlugin();
  // The module's handle keeps ownership and the caller only borrows, so the reference dangles once
  // deleteMe releases the object. The cast is unchecked and relies on getPlugin making a Velorim.
  return *static_cast<Velorim *>(holder->get());
}

// `plugin` is declared before `probe`, so it is set when the probe binds to it. Clock reads and
// trace lines from the plug-in's construction are left out. The clock's time is not reset and
// carries over from earlier tests.
PluginTest::PluginTest() : plugin(&createPlugin()), probe{*plugin} {
  setSteadyClockStepPerRead(0);
  resetSteadyClockReads();
  host.setTraceSink([this](std::string_view line) { traceLines.emplace_back(line); });
}

PluginTest::~PluginTest() {
  if (!unloaded) {
    // Registrations go before the object their callbacks may use; after `unload` they are already
    // gone.
    host.dropPluginRegistrations();
  }
  deleteMe();
  setSteadyClockStepPerRead(0);
}

void PluginTest::load() {
  plugin->consoleHandle = host.consoleHandle();
  plugin->gameHandle = host.gameHandle();
  plugin->onLoad();
}

void PluginTest::unload() {
  plugin->onUnload();
  host.dropPluginRegistrations();
  unloaded = true;
}

void PluginTest::advance(double seconds) {
  // 3.0 seconds becomes 3'000'000'000; both clocks get this same whole number, so rounding cannot
  // part them.
  const auto step = static_cast<std::int64_t>(std::llround(seconds * 1e9));
  host.advanceClock(step);
  advanceSteadyClock(step);
  // A callback that reads the steady clock sees the end of the step, not its own due time.
  host.runDueTimeouts();
}

void PluginTest::sampleVelocity(Vector velocity) {
  host.setInGame(true);
  host.setGameStateValid(true);
  host.setBallValid(true);
  host.setBallVelocity(velocity);
  host.raiseEvent(VehicleInputEvent);
}

void PluginTest::goalAt(double kph) {
  sampleVelocity(Vector{unitsPerSecondFor(kph), 0.0F, 0.0F});
  host.raiseEvent(GoalEvent);
}

std::vector<std::string> PluginTest::logSince(std::size_t from) const {
  const auto &log = host.consoleLog();
  // Also covers an index taken before the log was cleared, which would otherwise start past the
  // end.
  if (from >= log.size()) {
    return {};
  }
  return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
}

std::vector<std::string> PluginTest::traceSince(std::size_t from) const {
  if (from >= traceLines.size()) {
    return {};
  }
  return {traceLines.begin() + static_cast<std::ptrdiff_t>(from), traceLines.end()};
}

std::vector<std::string> PluginTest::effects() const {
  std::vector<std::string> kept;
  for (const auto &line : traceLines) {
    if (line.starts_with("CVarWrapper::setValue") ||
        line.starts_with("CVarManagerWrapper::executeCommand") ||
        line.starts_with("CVarManagerWrapper::log")) {
      kept.push_back(line);
    }
  }
  return kept;
}

std::string PluginTest::variable(std::string_view name) const {
  // The marker tells a missing variable from one that holds an empty text.
  return host.variableValue(name).value_or("<unregistered>");
}

std::string PluginTest::saved(std::string_view name) const {
  return host.savedValue(name).value_or("<unsaved>");
}

} // namespace velorim::testing
