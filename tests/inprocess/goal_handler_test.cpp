// The goal handler: the attempt, the tile of the rounded speed, its writes, saves, log lines and
// highlight, and what an absent variable leaves out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/NumberLimits.h"
#include "support/PluginFixture.h"
#include "support/SavedTexts.h"
#include "support/TraceLines.h"

namespace velorim::testing {
namespace {

namespace t = trace;
using velorim::testing::PrintTo;

// Loaded, read back with nothing saved, and the trace and log emptied: every goal from here on
// is outside the read-back window.
class GoalHandlerTest : public PluginTest {
protected:
  void SetUp() override { loadAndSettle(); }

  // Separate from SetUp so that GoalWithAbsentHandleTest can refuse registrations before the load.
  // The read-back has to finish before the trace and log are cleared, or its lines would show up
  // among those of the goal.
  void loadAndSettle() {
    load();
    runReadBack();
    clearTrace();
    clearLog();
  }

  // A goal with the sampler's last speed set directly: the trace holds only the handler's calls.
  void scoreWithSpeed(float kph) {
    // Sets the stored speed without a sample, which also lets a test use values such as NaN that
    // no ball velocity would give.
    probe.currentBallSpeed() = kph;
    host.raiseEvent(GoalEvent);
  }
};

TEST_F(GoalHandlerTest, AFirstGoalOnTile42WritesAndSavesEachVariableInTheOrderOfItsSteps) {
  scoreWithSpeed(42.0F);

  // Three steps, each behind its own null check: speeds, counts, attempts. The speeds step writes
  // without saving and relies on the save of the counts step, while the attempts step saves again
  // for itself.
  EXPECT_EQ(trace(), (std::vector<std::string>{
                         t::isNull("velorim_speeds"),
                         t::setValue("velorim_speeds", speedsText({42})),
                         t::log("Unlocked speed: 42 KPH"),
                         t::isNull("velorim_counts"),
                         t::setValue("velorim_counts", countsText({{42, 1}})),
                         t::WriteConfig,
                         t::log("Updated and saved repetition count for 42 KPH"),
                         t::isNull("velorim_shots"),
                         t::setValue("velorim_shots", "1"),
                         t::WriteConfig,
                         t::log("Shot counter saved: 1"),
                     }));
  EXPECT_EQ(saved("velorim_speeds"), speedsText({42}));
  EXPECT_EQ(saved("velorim_counts"), countsText({{42, 1}}));
  EXPECT_EQ(saved("velorim_shots"), "1");
  EXPECT_EQ(probe.lastScoredSpeed(), 42);
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
}

// The tile is already unlocked, so neither the speeds write nor the unlock line appears. Its
// handle is still checked for null, which shows that this check comes before the look at the flag.
TEST_F(GoalHandlerTest, ASecondGoalOnTheSameTileCountsItAgainWithoutWritingTheSpeeds) {
  scoreWithSpeed(42.0F);
  // Lowered from 3.0 so that the last check can tell a restarted highlight from one that was left
  // alone.
  probe.highlightTimer() = 1.0F;
  clearTrace();

  scoreWithSpeed(42.0F);

  EXPECT_EQ(trace(), (std::vector<std::string>{
                         t::isNull("velorim_speeds"),
                         t::isNull("velorim_counts"),
                         t::setValue("velorim_counts", countsText({{42, 2}})),
                         t::WriteConfig,
                         t::log("Updated and saved repetition count for 42 KPH"),
                         t::isNull("velorim_shots"),
                         t::setValue("velorim_shots", "2"),
                         t::WriteConfig,
                         t::log("Shot counter saved: 2"),
                     }));
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
}

// A speed and the tile it must land on, with tiles running from 0 to 150.
struct RoundingCase {
  const char *name;
  float kph;
  std::int32_t tile; // Velorim::NoTile when the speed falls on no tile
};

class GoalRoundingTest : public GoalHandlerTest,
                         public ::testing::WithParamInterface<RoundingCase> {};

// A highlight is running on tile 7 when the goal comes, so a goal on no tile shows that it
// leaves it alone.
TEST_P(GoalRoundingTest, RoundsHalfwayAwayFromZero) {
  const RoundingCase &row = GetParam();
  probe.lastScoredSpeed() = 7;
  probe.highlightTimer() = 1.25F;
  // Starts at 10 so that the 11 below proves one attempt was added to the existing number, for
  // each speed in the table, NaN and the infinities included.
  probe.shotCounter() = 10;

  scoreWithSpeed(row.kph);

  EXPECT_EQ(probe.shotCounter(), 11);
  // A goal on no tile changes the attempts in memory and nothing else. The variable still holds
  // its registered "0" although the counter is at 11.
  if (row.tile == Velorim::NoTile) {
    EXPECT_EQ(effects(), std::vector<std::string>{});
    EXPECT_EQ(probe.lastScoredSpeed(), 7);
    EXPECT_EQ(probe.highlightTimer(), 1.25F);
    EXPECT_EQ(std::count(probe.unlockedSpeeds().begin(), probe.unlockedSpeeds().end(), true), 0);
    EXPECT_EQ(std::count(probe.tileCounts().begin(), probe.tileCounts().end(), 0), 151);
    EXPECT_EQ(variable("velorim_shots"), "0");
    return;
  }
  // Converted only after the branch above has returned, so the tile is known to be a valid index
  // here.
  const auto index = static_cast<std::size_t>(row.tile);
  EXPECT_TRUE(probe.unlockedSpeeds()[index]);
  EXPECT_EQ(probe.tileCounts()[index], 1);
  EXPECT_EQ(probe.lastScoredSpeed(), row.tile);
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
  EXPECT_EQ(saved("velorim_speeds"), speedsText({row.tile}));
}

// Each rounding edge is tried from both sides. The float just below 0.5 must give 0, though adding
// 0.5 and truncating in float arithmetic would give 1. 150.5 rounds to 151, one past the last
// tile, and -0.5 rounds to -1. 3.0e9 is beyond the 32-bit maximum of 2147483647, so the range has
// to be checked before a conversion to an integer. NaN fails every ordered comparison and must
// still end up on no tile.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, GoalRoundingTest,
    ::testing::Values(RoundingCase{"Zero", 0.0F, 0},
                      RoundingCase{"LargestBelowHalf", std::nextafter(0.5F, 0.0F), 0},
                      RoundingCase{"Half", 0.5F, 1},
                      RoundingCase{"LargestBelow49AndAHalf", std::nextafter(49.5F, 0.0F), 49},
                      RoundingCase{"FortyNineAndAHalf", 49.5F, 50},
                      RoundingCase{"LargestBelow150AndAHalf", std::nextafter(150.5F, 0.0F), 150},
                      RoundingCase{"OneFiftyAndAHalf", 150.5F, Velorim::NoTile},
                      RoundingCase{"BelowMinusHalf", -0.5F, Velorim::NoTile},
                      RoundingCase{"PastThe32BitRange", 3.0e9F, Velorim::NoTile},
                      RoundingCase{"LargestFloat", std::numeric_limits<float>::max(),
                                   Velorim::NoTile},
                      RoundingCase{"NaN", std::numeric_limits<float>::quiet_NaN(), Velorim::NoTile},
                      RoundingCase{"PlusInfinity", Infinity, Velorim::NoTile},
                      RoundingCase{"MinusInfinity", -Infinity, Velorim::NoTile}),
    caseName<RoundingCase>);

// Several variables can be refused at once, because the steps lean on one another: the speeds
// text, for example, is saved only through a later step.
struct AbsentHandlesCase {
  const char *name;
  std::vector<std::string> refused;
  bool tileCounted; // unlocked and counted in memory
  std::vector<std::string> effects;
};

class GoalWithAbsentHandleTest : public GoalHandlerTest,
                                 public ::testing::WithParamInterface<AbsentHandlesCase> {
protected:
  // Registrations happen during the load, so the refusals have to be set up before
  // loadAndSettle().
  void SetUp() override {
    for (const std::string &name : GetParam().refused) {
      host.refuseNextRegistration(name);
    }
    loadAndSettle();
  }
};

TEST_P(GoalWithAbsentHandleTest, LeavesOutThatVariablesWriteSaveAndLog) {
  const AbsentHandlesCase &row = GetParam();

  scoreWithSpeed(42.0F);

  EXPECT_EQ(effects(), row.effects);
  EXPECT_EQ(probe.unlockedSpeeds()[42], row.tileCounted);
  // The count follows the unlock. With the speeds absent the tile is not counted either, even
  // though the counts variable is there.
  EXPECT_EQ(probe.tileCounts()[42], row.tileCounted ? 1 : 0);
  // The attempt is counted in memory even in the rows where the shots variable itself is refused.
  EXPECT_EQ(probe.shotCounter(), 1);
  // The highlight starts whatever the handles.
  EXPECT_EQ(probe.lastScoredSpeed(), 42);
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
}

// Without the speeds, the whole tile part drops out and only the attempts are written. Without the
// counts, the speeds are saved by the save of the attempts. With all three absent nothing is
// written or logged, yet the attempt and the highlight still happen.
INSTANTIATE_TEST_SUITE_P(
    FaultSwitch, GoalWithAbsentHandleTest,
    ::testing::Values(
        AbsentHandlesCase{
            "Speeds",
            {"velorim_speeds"},
            false,
            {t::setValue("velorim_shots", "1"), t::WriteConfig, t::log("Shot counter saved: 1")}},
        AbsentHandlesCase{"Counts",
                          {"velorim_counts"},
                          true,
                          {t::setValue("velorim_speeds", speedsText({42})),
                           t::log("Unlocked speed: 42 KPH"), t::setValue("velorim_shots", "1"),
                           t::WriteConfig, t::log("Shot counter saved: 1")}},
        AbsentHandlesCase{"Shots",
                          {"velorim_shots"},
                          true,
                          {t::setValue("velorim_speeds", speedsText({42})),
                           t::log("Unlocked speed: 42 KPH"),
                           t::setValue("velorim_counts", countsText({{42, 1}})), t::WriteConfig,
                           t::log("Updated and saved repetition count for 42 KPH")}},
        // The new speeds text is written with no save command after it.
        AbsentHandlesCase{
            "CountsAndShots",
            {"velorim_counts", "velorim_shots"},
            true,
            {t::setValue("velorim_speeds", speedsText({42})), t::log("Unlocked speed: 42 KPH")}},
        AbsentHandlesCase{"All", {"velorim_speeds", "velorim_counts", "velorim_shots"}, false, {}}),
    caseName<AbsentHandlesCase>);

// There is one highlight, not one per tile: the goal on 99 takes it over from 42 and sets it back
// to the full 3.0 seconds. Both tiles keep their own flag and count.
TEST_F(GoalHandlerTest, TwoGoalsOnDifferentTilesMoveTheHighlightAndStartItAgain) {
  scoreWithSpeed(42.0F);
  probe.highlightTimer() = 0.5F;

  scoreWithSpeed(99.0F);

  EXPECT_EQ(probe.lastScoredSpeed(), 99);
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
  EXPECT_EQ(saved("velorim_speeds"), speedsText({42, 99}));
  EXPECT_EQ(saved("velorim_counts"), countsText({{42, 1}, {99, 1}}));
  EXPECT_EQ(saved("velorim_shots"), "2");
}

TEST_F(GoalHandlerTest, AGoalUsesTheSpeedOfTheLastSampleNotTheBallAtTheGoal) {
  sampleVelocity(Vector{unitsPerSecondFor(42.0), 0.0F, 0.0F});
  // Changes the ball without a sample, so the stored speed is still 42 when the goal comes. A
  // handler that read the ball at that moment would score tile 120.
  host.setBallVelocity(Vector{unitsPerSecondFor(120.0), 0.0F, 0.0F});

  host.raiseEvent(GoalEvent);

  EXPECT_EQ(probe.lastScoredSpeed(), 42);
}

// The goal at 200 leaves its attempt in memory. The goal at 10 writes the running total, so the
// config goes straight to 2 and no attempt is lost.
TEST_F(GoalHandlerTest, AGoalOnNoTileIsWrittenByTheNextGoalOnATile) {
  scoreWithSpeed(200.0F);
  scoreWithSpeed(10.0F);

  EXPECT_EQ(saved("velorim_shots"), "2");
  EXPECT_EQ(effects().back(), t::log("Shot counter saved: 2"));
}

// Both counters stay at 2147483647 instead of being raised, since adding 1 to the largest signed
// value would be undefined behaviour. The writes, saves and log lines still happen with the
// unchanged numbers.
TEST_F(GoalHandlerTest, TheAttemptsAndATilesCountStopAtTheLargest32BitValue) {
  probe.shotCounter() = Int32Max;
  probe.tileCounts()[42] = Int32Max;
  // The flag is set to match the count, so the tile is one that was already unlocked and the goal
  // is a repeat hit.
  probe.unlockedSpeeds()[42] = true;

  scoreWithSpeed(42.0F);

  EXPECT_EQ(probe.shotCounter(), Int32Max);
  EXPECT_EQ(probe.tileCounts()[42], Int32Max);
  EXPECT_EQ(saved("velorim_shots"), "2147483647");
  EXPECT_EQ(saved("velorim_counts"), countsText({{42, Int32Max}}));
  EXPECT_EQ(effects().back(), t::log("Shot counter saved: 2147483647"));
}

} // namespace
} // namespace velorim::testing
