// Load and unload: onLoad's registrations in order, the three timed read-back steps on the host's
// clock, and the save on the way out.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/ManualSteadyClock.h"
#include "support/PluginFixture.h"
#include "support/SavedTexts.h"
#include "support/TraceLines.h"

namespace velorim::testing {
namespace {

namespace t = trace;
using velorim::testing::PrintTo;

// In seconds, like the argument of advance(). It is used to stop just short of a step's due time.
constexpr double OneNanosecond = 1e-9;

using LifecycleTest = PluginTest;

// Matches on the start of a line, so a call is found whatever its arguments are. With no lines at
// all the answer is false.
bool anyLineStartsWith(const std::vector<std::string> &lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string &line) { return line.starts_with(prefix); });
}

TEST_F(LifecycleTest, OnLoadReadsTheClockThenLogsThenRegistersEverythingInOrder) {
  setSteadyClock(7'000'000'123);
  // Clears the reads made so far, so the count checked below belongs to load() alone.
  resetSteadyClockReads();

  load();

  // The variables are registered before the three timeouts whose steps read them. The delays of 2,
  // 2.5 and 3 all run from the load and are not chained one after another. Callbacks appear as
  // <fn>, since their order and arguments can be compared but their code cannot.
  EXPECT_EQ(
      trace(),
      (std::vector<std::string>{
          t::log("Velorim Plugin Loaded!"),
          R"(CVarManagerWrapper::registerCvar "velorim_speeds" "" "Stores speeds achieved" true false 0 false 0 true)",
          R"(CVarManagerWrapper::registerCvar "velorim_shots" "0" "Shot attempts counter" true false 0 false 0 true)",
          R"(CVarManagerWrapper::registerCvar "velorim_counts" "" "Stores tile hit counts" true false 0 false 0 true)",
          R"(CVarManagerWrapper::registerNotifier "velorim_fullreset" <fn> "Fully resets speeds, counts, and attempts" 0)",
          t::hookEvent(GoalEvent),
          t::hookEvent(VehicleInputEvent),
          "GameWrapper::RegisterDrawable <fn>",
          "GameWrapper::SetTimeout <fn> 2",
          "GameWrapper::SetTimeout <fn> 2.5",
          "GameWrapper::SetTimeout <fn> 3",
          t::log("Velorim fully initialized!"),
      }));
  // Before its first log line onLoad did nothing but read the clock, once.
  EXPECT_EQ(steadyClockReads(), 1);
  // The odd last digits show that the clock value is kept exactly and not rounded to a coarser
  // unit.
  EXPECT_EQ(probe.lastTickTime(), 7'000'000'123);
  // These totals match the trace above: two event hooks, one notifier, one drawable and three
  // timeouts still waiting.
  EXPECT_EQ(host.registrations(), (hostsim::Registrations{2, 1, 1, 3}));
}

// Progress is saved beforehand, so a read during the load would show up in the values. They stay
// at zero because the variables are read only in the timed steps.
TEST_F(LifecycleTest, OnLoadSizesTheTilesAndReadsNoSavedValue) {
  host.setSavedValue("velorim_speeds", speedsText({1, 2}));
  host.setSavedValue("velorim_counts", countsText({{1, 4}}));
  host.setSavedValue("velorim_shots", "9");

  load();

  EXPECT_EQ(probe.unlockedSpeeds(), std::vector<bool>(151, false));
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(151, 0));
  EXPECT_EQ(probe.shotCounter(), 0);
  // This prefix covers any call on a variable, null checks included. The registrations in the
  // trace begin with CVarManagerWrapper and do not match it.
  EXPECT_FALSE(anyLineStartsWith(trace(), "CVarWrapper::"));
}

TEST_F(LifecycleTest, WithNothingSavedTheStepsRunAtExactlyTwoTwoAndAHalfAndThreeSeconds) {
  load();
  // Marks the end of the load's own log lines, so that the first comparison starts with the first
  // step.
  std::size_t seen = logSize();

  // The times are gaps, so 2.0, 0.5 and 0.5 stand for steps due at 2.0, 2.5 and 3.0 seconds after
  // the load.
  struct Step {
    double at; // seconds after the previous step
    std::vector<std::string> lines;
  };
  const Step steps[] = {
      {2.0,
       {"Initializing SpeedTiles and loading CVars...", "No previous speeds found.",
        "No previous tile counts found."}},
      {0.5, {"Shot counter loaded: 0"}},
      {0.5, {"No previous speed counts found. Starting fresh."}},
  };
  // Each gap is covered in two moves: up to one nanosecond before the step, where nothing may be
  // logged, and then over the last nanosecond, where its lines must appear. This pins the due time
  // from both sides.
  for (const Step &step : steps) {
    advance(step.at - OneNanosecond);
    EXPECT_EQ(logSince(seen), std::vector<std::string>{}) << "early, before " << step.lines[0];
    advance(OneNanosecond);
    EXPECT_EQ(logSince(seen), step.lines);
    seen = logSize();
  }
  EXPECT_EQ(probe.unlockedSpeeds(), std::vector<bool>(151, false));
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(151, 0));
  EXPECT_EQ(probe.shotCounter(), 0);
  // An empty variable is reported as nothing found and left as it is. The steps do not write
  // default texts back.
  EXPECT_FALSE(anyLineStartsWith(trace(), "CVarWrapper::setValue"));
  EXPECT_EQ(host.registrations().pendingTimeouts, 0U);
}

// The first step reads the speeds and the counts, the second the attempts, and the third the
// counts once more, which is why the counts line is logged twice. Tile 150 is included as the last
// valid index.
TEST_F(LifecycleTest, WithSavedProgressTheStepsRestoreTheFlagsTheCountsAndTheAttempts) {
  host.setSavedValue("velorim_speeds", speedsText({3, 42, 150}));
  host.setSavedValue("velorim_counts", countsText({{3, 2}, {42, 11}, {150, 1}}));
  host.setSavedValue("velorim_shots", "42");
  load();
  std::size_t seen = logSize();

  advance(2.0);
  EXPECT_EQ(logSince(seen), (std::vector<std::string>{
                                "Initializing SpeedTiles and loading CVars...",
                                "Found 3 speeds already unlocked from cvar! (string length=151)",
                                "Loaded 151 tile counts from cvar!"}));
  // The expected flags are built by hand and compared as a whole, so a flag set on a wrong tile
  // fails the test as well. The length of 151 in the log line is one character per tile.
  std::vector<bool> flags(151, false);
  flags[3] = flags[42] = flags[150] = true;
  EXPECT_EQ(probe.unlockedSpeeds(), flags);
  EXPECT_EQ(probe.tileCounts()[42], 11);
  EXPECT_EQ(probe.tileCounts()[150], 1);
  seen = logSize();

  advance(0.5);
  EXPECT_EQ(logSince(seen), std::vector<std::string>{"Shot counter loaded: 42"});
  EXPECT_EQ(probe.shotCounter(), 42);
  seen = logSize();

  advance(0.5);
  EXPECT_EQ(logSince(seen), (std::vector<std::string>{"Loaded 151 tile counts from cvar!",
                                                      "Loaded speed counts from CVar."}));
  EXPECT_EQ(probe.tileCounts()[3], 2);
  // Reading back is no reason to write anything.
  EXPECT_EQ(effects().size(), logSize());
}

TEST_F(LifecycleTest, AChangeOfTheCountsBetweenTwoAndThreeSecondsIsTakenUpAtThree) {
  host.setSavedValue("velorim_counts", countsText({{0, 1}, {1, 1}, {5, 6}}));
  load();
  // Past the steps at 2.0 and 2.5 seconds but before the one at 3.0, so the counts have been read
  // once and will be read once more.
  advance(2.6);
  ASSERT_EQ(probe.tileCounts()[5], 6);

  // Changes the live variable, not the saved config, as the third step reads the variable's
  // current text.
  ASSERT_TRUE(host.setVariableValue("velorim_counts", "9,8,7,"));
  const std::size_t seen = logSize();
  advance(0.4);

  // The new text has three fields, so three counts are replaced. Tiles beyond the end of the text
  // are not set to zero.
  EXPECT_EQ(logSince(seen), (std::vector<std::string>{"Loaded 3 tile counts from cvar!",
                                                      "Loaded speed counts from CVar."}));
  EXPECT_EQ(probe.tileCounts()[0], 9);
  EXPECT_EQ(probe.tileCounts()[1], 8);
  EXPECT_EQ(probe.tileCounts()[2], 7);
  // The text did not reach tile 5: it keeps what the 2.0-second step read.
  EXPECT_EQ(probe.tileCounts()[5], 6);
}

// Fields are numbered from 1, so the empty one between the commas is field 2. Reading stops there:
// tile 0 takes the 5, and the 7 after the bad field never reaches tile 2, which stays at 0.
TEST_F(LifecycleTest, ARejectedCountsFieldKeepsTheRestAndIsNotReportedAsLoaded) {
  host.setSavedValue("velorim_counts", "5,,7,");
  load();

  advance(2.0);
  EXPECT_EQ(logSince(0).back(),
            "Could not read tile count field 2 from cvar; kept the counts from there on.");
  const std::size_t seen = logSize();
  // Runs both remaining steps, at 2.5 and 3.0 seconds. The last one meets the same text, logs the
  // same failure and leaves out the line that reports the counts as loaded.
  advance(1.0);

  EXPECT_EQ(logSince(seen),
            (std::vector<std::string>{
                "Shot counter loaded: 0",
                "Could not read tile count field 2 from cvar; kept the counts from there on."}));
  EXPECT_EQ(probe.tileCounts()[0], 5);
  EXPECT_EQ(probe.tileCounts()[2], 0);
}

// The log is the complete output of all three steps when the one named variable is refused.
struct AbsentAtReadBackCase {
  const char *name;
  const char *refused;
  std::vector<std::string> log;
};

class ReadBackWithAbsentHandleTest : public PluginTest,
                                     public ::testing::WithParamInterface<AbsentAtReadBackCase> {};

// With progress saved and one variable refused, its step reads nothing and logs nothing of it.
TEST_P(ReadBackWithAbsentHandleTest, AnAbsentVariableIsNeitherReadNorLogged) {
  host.setSavedValue("velorim_speeds", speedsText({8}));
  host.setSavedValue("velorim_counts", countsText({{8, 3}}));
  host.setSavedValue("velorim_shots", "42");
  // Has to come before load(), where the registration takes place. The saved value remains in the
  // config, so a step that read it anyway would log something about it.
  host.refuseNextRegistration(GetParam().refused);
  load();
  const std::size_t seen = logSize();

  runReadBack();

  EXPECT_EQ(logSince(seen), GetParam().log);
  // Texts are read with one getter and the attempts with another. Both are checked for each row,
  // so the test need not know which one belongs to the refused variable.
  EXPECT_FALSE(
      anyLineStartsWith(trace(), "CVarWrapper::getStringValue " + std::string(GetParam().refused)));
  EXPECT_FALSE(
      anyLineStartsWith(trace(), "CVarWrapper::getIntValue " + std::string(GetParam().refused)));
}

INSTANTIATE_TEST_SUITE_P(
    FaultSwitch, ReadBackWithAbsentHandleTest,
    ::testing::Values(
        AbsentAtReadBackCase{"Speeds",
                             "velorim_speeds",
                             {"Initializing SpeedTiles and loading CVars...",
                              "Loaded 151 tile counts from cvar!", "Shot counter loaded: 42",
                              "Loaded 151 tile counts from cvar!",
                              "Loaded speed counts from CVar."}},
        AbsentAtReadBackCase{"Counts",
                             "velorim_counts",
                             {"Initializing SpeedTiles and loading CVars...",
                              "Found 1 speeds already unlocked from cvar! (string length=151)",
                              "Shot counter loaded: 42"}},
        AbsentAtReadBackCase{"Shots",
                             "velorim_shots",
                             {"Initializing SpeedTiles and loading CVars...",
                              "Found 1 speeds already unlocked from cvar! (string length=151)",
                              "Loaded 151 tile counts from cvar!",
                              "Loaded 151 tile counts from cvar!",
                              "Loaded speed counts from CVar."}}),
    caseName<AbsentAtReadBackCase>);

TEST_F(LifecycleTest, WithTheShotsAbsentAtTwoAndAHalfTheAttemptsKeepTheirValue) {
  host.setSavedValue("velorim_shots", "42");
  host.refuseNextRegistration("velorim_shots");
  load();
  advance(2.0);
  // Set between the steps to a value that is neither the saved 42 nor the default 0, so a read or
  // a reset at 2.5 seconds would be noticed.
  probe.shotCounter() = 5;

  advance(0.5);

  EXPECT_EQ(probe.shotCounter(), 5);
}

// Tile 10 is marked by hand so that refilling the vectors would show. Sizing vectors that already
// hold 151 entries must keep their contents, or the step would wipe what happened since the load.
TEST_F(LifecycleTest, TheTwoSecondStepSizesNothingAndClearsNothingAfterANormalLoad) {
  load();
  probe.unlockedSpeeds()[10] = true;
  probe.tileCounts()[10] = 4;
  // No variable to read: only the sizing runs.
  probe.speedsCvar().reset();
  probe.countsCvar().reset();

  // Called directly instead of through the clock, so that the handles can be emptied first and no
  // other step runs.
  plugin->initializeSpeedTiles();

  EXPECT_EQ(probe.unlockedSpeeds().size(), 151U);
  EXPECT_EQ(probe.tileCounts().size(), 151U);
  EXPECT_TRUE(probe.unlockedSpeeds()[10]);
  EXPECT_EQ(probe.tileCounts()[10], 4);
}

// A session past its read-back with one goal since: unload has all three variables to write and
// nothing held back to catch up first.
class UnloadTest : public PluginTest {
protected:
  // Must be called after any refusal, since it loads the plugin. The goal on 42 adds to the saved
  // progress: the attempts go from 4 to 5 and tile 42 gets its first hit, while tile 3 keeps its
  // 2. Clearing the trace at the end leaves just the calls of the unload.
  void playASession() {
    host.setSavedValue("velorim_speeds", speedsText({3}));
    host.setSavedValue("velorim_counts", countsText({{3, 2}}));
    host.setSavedValue("velorim_shots", "4");
    load();
    runReadBack();
    goalAt(42.0);
    advance(10.0);
    clearTrace();
  }
};

TEST_F(UnloadTest, WithAllHandlesItWritesSpeedsShotsAndCountsThenSavesOnce) {
  playASession();

  unload();

  // The order here is speeds, shots, counts, unlike the goal and the reset, which write the counts
  // before the shots. The one save has to come last, or it would miss the values written after it.
  EXPECT_EQ(trace(), (std::vector<std::string>{
                         t::isNull("velorim_speeds"),
                         t::setValue("velorim_speeds", speedsText({3, 42})),
                         t::isNull("velorim_shots"),
                         t::setValue("velorim_shots", "5"),
                         t::isNull("velorim_counts"),
                         t::setValue("velorim_counts", countsText({{3, 2}, {42, 1}})),
                         t::WriteConfig,
                         t::log("Saved speeds, shotCounter, and tileCounts on unload."),
                     }));
  EXPECT_EQ(saved("velorim_counts"), countsText({{3, 2}, {42, 1}}));
}

TEST_F(UnloadTest, WithTheCountsAbsentItWritesTheOtherTwoAndStillSavesAndLogs) {
  host.refuseNextRegistration("velorim_counts");
  playASession();

  unload();

  // The missing handle is checked and its write skipped, and the work goes on. The log line is
  // fixed text and names the counts even though they were not written.
  EXPECT_EQ(trace(), (std::vector<std::string>{
                         t::isNull("velorim_speeds"),
                         t::setValue("velorim_speeds", speedsText({3, 42})),
                         t::isNull("velorim_shots"),
                         t::setValue("velorim_shots", "5"),
                         t::isNull("velorim_counts"),
                         t::WriteConfig,
                         t::log("Saved speeds, shotCounter, and tileCounts on unload."),
                     }));
  // The config still has the text from before the session, so the hit on tile 42 is not in it.
  EXPECT_EQ(saved("velorim_counts"), countsText({{3, 2}}));
}

TEST_F(UnloadTest, WithEveryHandleAbsentItStillSavesAndLogs) {
  for (const char *name : {"velorim_speeds", "velorim_shots", "velorim_counts"}) {
    host.refuseNextRegistration(name);
  }
  playASession();

  unload();

  // As with the reset, the save and the log line do not depend on any variable being present.
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           t::WriteConfig,
                           t::log("Saved speeds, shotCounter, and tileCounts on unload."),
                       }));
}

// Unloading copies the state out and does not clear it, so the same 5 attempts and the hit on tile
// 42 can still be read afterwards.
TEST_F(UnloadTest, UnloadLeavesTheStateInMemoryAsItWas) {
  playASession();

  unload();

  EXPECT_EQ(probe.shotCounter(), 5);
  EXPECT_EQ(probe.tileCounts()[42], 1);
  EXPECT_TRUE(probe.unlockedSpeeds()[42]);
}

TEST_F(LifecycleTest, AfterAnEarlyUnloadTheHostRunsNoneOfThePendingSteps) {
  load();
  // One second in, before the first step at 2.0 seconds, so all three timeouts are still waiting
  // when the plugin goes.
  advance(1.0);
  unload();
  // Taken after the unload, so the line that the unload itself logs is not counted as coming from
  // a step.
  const std::size_t seen = logSize();

  advance(5.0);

  // Five more seconds pass all three due times. The hooks, the notifier, the drawable and the
  // timeouts are all gone, so no callback can reach a plugin that has been unloaded.
  EXPECT_EQ(host.registrations(), (hostsim::Registrations{0, 0, 0, 0}));
  EXPECT_EQ(logSince(seen), std::vector<std::string>{});
}

} // namespace
} // namespace velorim::testing
