// Velorim.dll driven by the simulated host in pluginsdk.dll: each DLL carries its own copy of the
// C++ run-time, so every string, callable and shared handle that crosses between them is made by
// one copy and released by the other.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"
#include "windows/LoadedModule.h"

namespace velorim::windows {
namespace {

bool logged(const hostsim::Host &host, const std::string &line) {
  const auto &log = host.consoleLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(VelorimDllOnTheSimulatedHost, LoadsCountsAGoalSavesItAndReleasesEveryHostObjectOnUnload) {
  hostsim::Host host;
  {
    hostsim::PluginSession session(host, builtModulePath());
    session.load();
    EXPECT_TRUE(logged(host, "Velorim Plugin Loaded!"));
    EXPECT_TRUE(logged(host, "Velorim fully initialized!"));
    host.advanceClock(3 * hostsim::NanosecondsPerSecond);
    EXPECT_EQ(host.runDueTimeouts(), 3U);

    host.setInGame(true);
    host.setGameStateValid(true);
    host.setBallValid(true);
    host.setBallVelocity(hostsim::velocityForKph(42.0));
    hostsim::raiseVehicleInput(host);
    hostsim::raiseGoal(host);
    EXPECT_TRUE(logged(host, "Unlocked speed: 42 KPH"));
    EXPECT_EQ(host.savedValue("velorim_shots"), "1");

    session.unload();
  }
  EXPECT_EQ(host.registrations(), hostsim::Registrations{});
  EXPECT_EQ(host.liveWrappers()[hostsim::WrapperKind::CVar], 0);
}

} // namespace
} // namespace velorim::windows
