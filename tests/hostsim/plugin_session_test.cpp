// One plug-in session on the simulated host, from module load to module unload.
#include <algorithm>
#include <gtest/gtest.h>

#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace {

TEST(PluginSession, UnloadsAPluginSoThatNothingOfItStaysWithTheHost) {
  hostsim::Host host;
  const hostsim::LiveWrappers before = host.liveWrappers();
  const long consoleUses = host.consoleHandle().use_count();
  {
    hostsim::PluginSession session(host, VELORIM_MODULE_PATH);
    session.load();
    ASSERT_TRUE(session.loaded());
    ASSERT_NE(session.plugin(), nullptr);
    EXPECT_EQ(host.consoleLog().front(), "Velorim Plugin Loaded!");
    EXPECT_NE(host.registrations(), hostsim::Registrations{});

    session.unload();
    EXPECT_FALSE(session.loaded());
    EXPECT_EQ(session.plugin(), nullptr);
    EXPECT_EQ(host.registrations(), hostsim::Registrations{});
  }
  // The module's teardown let go of the console it logged through, and of every variable.
  EXPECT_EQ(host.consoleHandle().use_count(), consoleUses);
  EXPECT_EQ(host.liveWrappers(), before);
}

TEST(PluginSession, RunsTheReadBackThatCameDueBeforeThePluginUnloads) {
  hostsim::Host host;
  hostsim::PluginSession session(host, VELORIM_MODULE_PATH);
  session.load();
  // Four seconds pass with no event at all: the three read-back steps are due, none has run.
  host.advanceClock(4 * hostsim::NanosecondsPerSecond);
  session.unload();
  const auto &log = host.consoleLog();
  const auto readBack = std::find(log.begin(), log.end(), "Shot counter loaded: 0");
  const auto saved =
      std::find(log.begin(), log.end(), "Saved speeds, shotCounter, and tileCounts on unload.");
  EXPECT_NE(readBack, log.end());
  EXPECT_LT(readBack, saved);
}

TEST(PluginSession, LeavesNothingLoadedWhenTheModuleCannotBeLoaded) {
  hostsim::Host host;
  hostsim::PluginSession session(host, "/nonexistent/Velorim.so");
  EXPECT_THROW(session.load(), hostsim::ModuleError);
  EXPECT_FALSE(session.loaded());
  EXPECT_EQ(session.module(), nullptr);
}

} // namespace
