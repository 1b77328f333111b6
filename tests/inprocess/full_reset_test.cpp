// The velorim_fullreset command: every tile locked, every count and the attempts at zero, all
// three variables written and saved, and a running highlight left to run on.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/PluginFixture.h"
#include "support/SavedTexts.h"
#include "support/TraceLines.h"

namespace velorim::testing {
namespace {

namespace t = trace;
using velorim::testing::PrintTo;

// Loaded with progress saved, read back, and two goals since: 10 attempts on tiles 3, 42 and 77.
class FullResetTest : public PluginTest {
protected:
  void SetUp() override { loadWithProgress(); }

  // Kept apart from SetUp so that ResetWithAbsentHandleTest can refuse a registration first and
  // then build the same progress. The saved values must be set before load() and read back before
  // the goals, which then add to them: tile 42 goes from 2 hits to 3, tile 77 gets its first, and
  // the attempts go from 8 to 10. The trace and log are emptied last, so a test sees just what its
  // own steps cause.
  void loadWithProgress() {
    host.setSavedValue("velorim_speeds", speedsText({3, 42}));
    host.setSavedValue("velorim_counts", countsText({{3, 5}, {42, 2}}));
    host.setSavedValue("velorim_shots", "8");
    load();
    runReadBack();
    goalAt(42.0);
    goalAt(77.0);
    clearTrace();
    clearLog();
  }

  // What the reset does, with every handle present.
  static std::vector<std::string> resetTrace() {
    // Each write follows a null check of its own handle, in the order speeds, counts, shots. A
    // single save comes after the last write, so the config takes up all three cleared values
    // together.
    return {
        t::isNull("velorim_speeds"),
        t::setValue("velorim_speeds", speedsText({})),
        t::isNull("velorim_counts"),
        t::setValue("velorim_counts", countsText({})),
        t::isNull("velorim_shots"),
        t::setValue("velorim_shots", "0"),
        t::WriteConfig,
        t::log("Velorim fully reset!"),
    };
  }
};

TEST_F(FullResetTest, ItWritesSpeedsCountsAndShotsClearedThenSavesAndLogs) {
  enterConsole("velorim_fullreset");

  EXPECT_EQ(trace(), resetTrace());
  // The vectors keep their 151 entries, tiles 0 to 150. The reset clears values and must not
  // shrink or empty the containers, which other code indexes by tile.
  EXPECT_EQ(probe.unlockedSpeeds(), std::vector<bool>(151, false));
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(151, 0));
  EXPECT_EQ(probe.shotCounter(), 0);
}

TEST_F(FullResetTest, RightAfterItTheSavedConfigHoldsTheClearedTexts) {
  enterConsole("velorim_fullreset");

  EXPECT_EQ(saved("velorim_speeds"), std::string(151, '0'));
  // Built by hand instead of with countsText, so the stored format itself is checked: every count
  // is followed by a comma, the last one too, which makes 302 characters for 151 zeros.
  std::string zeros;
  for (int tile = 0; tile < 151; ++tile) {
    zeros += "0,";
  }
  EXPECT_EQ(saved("velorim_counts"), zeros);
  EXPECT_EQ(saved("velorim_shots"), "0");
}

// One console line to enter. The name becomes part of the test's name, so it must be unique and
// hold letters and digits only.
struct ConsoleLineCase {
  const char *name;
  const char *line;
};

// Inherits the SetUp of FullResetTest, so each line starts from the same 10 attempts and three
// unlocked tiles.
class ResetConsoleLineTest : public FullResetTest,
                             public ::testing::WithParamInterface<ConsoleLineCase> {};

TEST_P(ResetConsoleLineTest, WordsAfterTheCommandChangeNothing) {
  // Goes to the host directly because the outcome is needed here: it shows that the line was taken
  // as a command, whatever words follow the name.
  const auto outcome = host.enterConsoleLine(GetParam().line);

  EXPECT_EQ(outcome.kind, hostsim::ConsoleOutcome::Kind::Command);
  // The whole trace has to match, so "keep 42" spares no tile and a quoted counts text is not
  // taken as a value to store.
  EXPECT_EQ(trace(), resetTrace());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ResetConsoleLineTest,
    ::testing::Values(ConsoleLineCase{"Bare", "velorim_fullreset"},
                      ConsoleLineCase{"OneWord", "velorim_fullreset now"},
                      ConsoleLineCase{"SeveralWords", "velorim_fullreset keep 42 please"},
                      ConsoleLineCase{"QuotedWord", R"(velorim_fullreset "0,0,0")"}),
    caseName<ConsoleLineCase>);

using FreshResetTest = PluginTest;

// The state is already clear here, yet all three texts are written again: the reset does not
// compare old and new values before it writes or saves.
TEST_F(FreshResetTest, WithNoTileUnlockedItStillWritesSavesAndLogs) {
  load();
  runReadBack();
  clearTrace();

  enterConsole("velorim_fullreset");

  EXPECT_EQ(effects(), (std::vector<std::string>{
                           t::setValue("velorim_speeds", speedsText({})),
                           t::setValue("velorim_counts", countsText({})),
                           t::setValue("velorim_shots", "0"),
                           t::WriteConfig,
                           t::log("Velorim fully reset!"),
                       }));
}

TEST_F(FullResetTest, AHighlightRunningAtTheResetRunsOnOverTheLockedTile) {
  // The running highlight comes from the last goal of the setup. Without it the checks below would
  // prove nothing, so the test stops here if it is missing.
  ASSERT_EQ(probe.lastScoredSpeed(), 77);
  probe.highlightTimer() = 2.0F;

  enterConsole("velorim_fullreset");
  EXPECT_EQ(probe.lastScoredSpeed(), 77);
  EXPECT_EQ(probe.highlightTimer(), 2.0F);

  // The timer is checked after time has passed and a sample has come in: 2.0 less 1.5 seconds
  // leaves 0.5. These values are exact in binary floating point, so plain equality works.
  advance(1.5);
  sampleVelocity(Vector{0.0F, 0.0F, 0.0F});
  EXPECT_EQ(probe.highlightTimer(), 0.5F);
  EXPECT_EQ(probe.lastScoredSpeed(), 77);
}

// Tile 42 had 3 hits before the reset, so a count of 1 rather than 4 shows that it starts from
// zero. The attempts come to 2 because the goal at 200 counts as one, although it writes nothing
// itself.
TEST_F(FullResetTest, TheFirstGoalAfterItUnlocksItsTileAgainWithASingleHit) {
  enterConsole("velorim_fullreset");
  goalAt(200.0); // on no tile: an attempt only
  clearTrace();

  goalAt(42.0);

  // The speeds text has no save of its own and reaches the config with the save that follows the
  // counts. The attempts are saved separately after that.
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           t::setValue("velorim_speeds", speedsText({42})),
                           t::log("Unlocked speed: 42 KPH"),
                           t::setValue("velorim_counts", countsText({{42, 1}})),
                           t::WriteConfig,
                           t::log("Updated and saved repetition count for 42 KPH"),
                           t::setValue("velorim_shots", "2"),
                           t::WriteConfig,
                           t::log("Shot counter saved: 2"),
                       }));
}

// One refused variable with the calls that remain and the text that must survive in the config.
struct AbsentAtResetCase {
  const char *name;
  const char *refused;
  std::vector<std::string> effects;
  // What the saved config keeps for the refused variable: what the last write before left.
  const char *keptName;
  // This is the text from before the load, without the two goals of the setup: tile 42 stays at 2
  // hits and the attempts at 8, since a refused variable was not written by those goals either.
  std::string kept;
};

class ResetWithAbsentHandleTest : public FullResetTest,
                                  public ::testing::WithParamInterface<AbsentAtResetCase> {
protected:
  // Replaces the SetUp of FullResetTest, so it has to load the progress itself. The refusal must
  // come first, because the variables are registered during load().
  void SetUp() override {
    host.refuseNextRegistration(GetParam().refused);
    loadWithProgress();
  }
};

TEST_P(ResetWithAbsentHandleTest, AnAbsentVariableIsClearedInMemoryOnly) {
  enterConsole("velorim_fullreset");

  EXPECT_EQ(effects(), GetParam().effects);
  EXPECT_EQ(probe.unlockedSpeeds(), std::vector<bool>(151, false));
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(151, 0));
  EXPECT_EQ(probe.shotCounter(), 0);
  // The save command did run, but the refused variable had no new value to hand over, so its old
  // text is still in the config.
  EXPECT_EQ(saved(GetParam().keptName), GetParam().kept);
}

// Each row drops just the write of its refused variable. The other two writes, the save and the
// log line stay in their usual order.
INSTANTIATE_TEST_SUITE_P(
    FaultSwitch, ResetWithAbsentHandleTest,
    ::testing::Values(AbsentAtResetCase{"Speeds",
                                        "velorim_speeds",
                                        {t::setValue("velorim_counts", countsText({})),
                                         t::setValue("velorim_shots", "0"), t::WriteConfig,
                                         t::log("Velorim fully reset!")},
                                        "velorim_speeds",
                                        speedsText({3, 42})},
                      AbsentAtResetCase{"Counts",
                                        "velorim_counts",
                                        {t::setValue("velorim_speeds", speedsText({})),
                                         t::setValue("velorim_shots", "0"), t::WriteConfig,
                                         t::log("Velorim fully reset!")},
                                        "velorim_counts",
                                        countsText({{3, 5}, {42, 2}})},
                      AbsentAtResetCase{"Shots",
                                        "velorim_shots",
                                        {t::setValue("velorim_speeds", speedsText({})),
                                         t::setValue("velorim_counts", countsText({})),
                                         t::WriteConfig, t::log("Velorim fully reset!")},
                                        "velorim_shots",
                                        "8"}),
    caseName<AbsentAtResetCase>);

TEST_F(FreshResetTest, WithEveryHandleAbsentItStillSavesAndLogs) {
  // All three refusals have to be in place before load(). Their order does not matter, since each
  // is matched by name.
  for (const char *name : {"velorim_speeds", "velorim_shots", "velorim_counts"}) {
    host.refuseNextRegistration(name);
  }
  load();
  runReadBack();
  clearTrace();

  enterConsole("velorim_fullreset");

  // Neither the save nor the log line depends on a write having happened, so both appear even when
  // there was no variable to write to.
  EXPECT_EQ(effects(), (std::vector<std::string>{t::WriteConfig, t::log("Velorim fully reset!")}));
}

} // namespace
} // namespace velorim::testing
