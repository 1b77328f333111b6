// A simulated host with the plug-in compiled into the test, its handles filled: the world most
// in-process tests start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "Velorim/Velorim.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "support/VelorimProbe.h"

extern "C" {
BakkesMod::Plugin::PluginHandle *getPlugin();
void deleteMe();
}

namespace velorim::testing {

inline constexpr const char *GoalEvent = hostsim::GoalScoredEvent;
inline constexpr const char *VehicleInputEvent = hostsim::VehicleInputEvent;
// The number of tiles as the size of the plug-in's per-tile vectors.
inline constexpr std::size_t Tiles = Velorim::TileCount;

// The x velocity, in game units per second, that the sampler turns into `kph`: the nearest
// float to kph / hostsim::KphPerUnitPerSecond.
float unitsPerSecondFor(double kph);

class PluginTest : public ::testing::Test {
protected:
  PluginTest();
  ~PluginTest() override;

  // Fills the handles and calls `onLoad`; the trace records from here on unless told not to.
  void load();
  // onUnload, then what a host does after it: drops the registrations.
  void unload();
  // Moves both the host's clock and the plug-in's steady clock, then runs what is due.
  void advance(double seconds);
  // Runs the three timed read-back steps (advances 3 seconds).
  void runReadBack() { advance(3.0); }

  // One complete sample with the ball at `velocity`, in a game.
  void sampleVelocity(Vector velocity);
  // A goal scored after the sampler saw the ball at `kph` along x.
  void goalAt(double kph);
  void enterConsole(std::string_view line) { host.enterConsoleLine(line); }

  // The console log lines from index `from` on, and where the log ends now.
  [[nodiscard]] std::vector<std::string> logSince(std::size_t from) const;
  [[nodiscard]] std::size_t logSize() const { return host.consoleLog().size(); }
  // The trace lines from index `from` on.
  [[nodiscard]] std::vector<std::string> traceSince(std::size_t from) const;
  // The trace lines that change something or say something: writes, commands and log lines,
  // without the presence tests and reads around them.
  [[nodiscard]] std::vector<std::string> effects() const;
  // The trace lines recorded so far, and forgetting them.
  [[nodiscard]] const std::vector<std::string> &trace() const { return traceLines; }
  void clearTrace() { traceLines.clear(); }
  void clearLog() { host.clearConsoleLog(); }

  [[nodiscard]] std::string variable(std::string_view name) const;
  [[nodiscard]] std::string saved(std::string_view name) const;

  hostsim::Host host;
  Velorim *plugin = nullptr;
  VelorimProbe probe;
  std::vector<std::string> traceLines;

private:
  static Velorim &createPlugin();
  bool unloaded = false;
};

} // namespace velorim::testing
