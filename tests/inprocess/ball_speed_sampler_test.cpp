// The ball speed sampler: velocity to KPH in single precision, the tile a goal then lands on,
// and the highlight's countdown on the steady clock.
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/ManualSteadyClock.h"
#include "support/NumberLimits.h"
#include "support/PluginFixture.h"
#include "support/TraceLines.h"

namespace velorim::testing {
namespace {

namespace t = trace;
using velorim::testing::PrintTo;

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Loaded and read back, with nothing saved, one sample taken so that the next measures from
// here, and the trace emptied.
class SamplerTest : public PluginTest {
protected:
  void SetUp() override {
    load();
    runReadBack();
    sampleAtRest();
    clearTrace();
  }

  // Moves only the plug-in's clock: the sampler reads nothing else.
  static void wait(double seconds) {
    advanceSteadyClock(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
  }
  void sampleAtRest() { sampleVelocity(Vector{0.0F, 0.0F, 0.0F}); }
};

TEST_F(SamplerTest, ACompleteSampleMakesTheSixQueriesInOrderAndReadsTheClockTwice) {
  resetSteadyClockReads();

  sampleVelocity(Vector{1000.0F, 0.0F, 0.0F});

  EXPECT_EQ(trace(), (std::vector<std::string>{t::IsInGame, t::GetGameState, t::ServerTest,
                                               t::GetBall, t::BallTest, t::GetVelocity}));
  EXPECT_EQ(steadyClockReads(), 2);
  EXPECT_EQ(host.liveWrappers()[hostsim::WrapperKind::Actor], 0);
}

struct VelocityCase {
  const char *name;
  Vector velocity;
  float kph;
  std::int32_t tile; // Velorim::NoTile when the speed falls on no tile
};

class VelocityToTileTest : public SamplerTest,
                           public ::testing::WithParamInterface<VelocityCase> {};

// A highlight runs on tile 7 before the goal: a speed on no tile must leave it alone.
TEST_P(VelocityToTileTest, TheSampledSpeedAndTheTileAGoalThenLandsOn) {
  const VelocityCase &row = GetParam();
  probe.lastScoredSpeed() = 7;
  probe.highlightTimer() = 1.25F;

  sampleVelocity(row.velocity);
  if (std::isnan(row.kph)) {
    EXPECT_TRUE(std::isnan(probe.currentBallSpeed()));
  } else {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(probe.currentBallSpeed()),
              std::bit_cast<std::uint32_t>(row.kph))
        << probe.currentBallSpeed() << " for " << row.kph;
  }

  clearTrace();
  host.raiseEvent(GoalEvent);

  EXPECT_EQ(probe.shotCounter(), 1);
  if (row.tile == Velorim::NoTile) {
    EXPECT_EQ(effects(), std::vector<std::string>{});
    EXPECT_EQ(probe.lastScoredSpeed(), 7);
    EXPECT_EQ(probe.highlightTimer(), 1.25F);
  } else {
    EXPECT_EQ(probe.lastScoredSpeed(), row.tile);
    EXPECT_EQ(probe.tileCounts()[static_cast<std::size_t>(row.tile)], 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VelocityToTileTest,
    ::testing::Values(
        VelocityCase{"AtRest", {0.0F, 0.0F, 0.0F}, 0.0F, 0},
        VelocityCase{"ThousandAlongX", {1000.0F, 0.0F, 0.0F}, 36.0F, 36},
        VelocityCase{"ThousandAlongZ", {0.0F, 0.0F, -1000.0F}, 36.0F, 36},
        // The factor is the float below 0.036 (0x3D1374BC): 1375 units give just under 49.5.
        VelocityCase{"JustBelowFortyNineAndAHalf", {1375.0F, 0.0F, 0.0F}, 0x1.8bfffep+5F, 49},
        VelocityCase{"LastTile", {4180.0F, 0.0F, 0.0F}, 0x1.2cf5c2p+7F, 150},
        VelocityCase{"PastTheLastTile", {4181.0F, 0.0F, 0.0F}, 0x1.2d083p+7F, Velorim::NoTile},
        // X*X + Y*Y first, then Z*Z: either other order, or double precision, gives
        // 0x1.26f85ep+6.
        VelocityCase{"SumOfSquaresInOrder", {155.25F, 2042.5F, 7.125F}, 0x1.26f86p+6F, 74},
        VelocityCase{"NaN", {NaN, 0.0F, 0.0F}, NaN, Velorim::NoTile},
        VelocityCase{"PlusInfinity", {0.0F, Infinity, 0.0F}, Infinity, Velorim::NoTile},
        VelocityCase{"MinusInfinity", {0.0F, 0.0F, -Infinity}, Infinity, Velorim::NoTile}),
    caseName<VelocityCase>);

TEST_F(SamplerTest, AHighlightOfThreeSecondsRunsDownInHalfSecondStepsAndStaysAtZero) {
  probe.highlightTimer() = 3.0F;

  std::vector<float> readings;
  for (int sample = 0; sample < 8; ++sample) {
    wait(0.5);
    sampleAtRest();
    readings.push_back(probe.highlightTimer());
  }

  EXPECT_EQ(readings, (std::vector<float>{2.5F, 2.0F, 1.5F, 1.0F, 0.5F, 0.0F, 0.0F, 0.0F}));
}

TEST_F(SamplerTest, AGapLongerThanTheHighlightLeftEndsItAtZeroNotBelow) {
  sampleAtRest();
  probe.highlightTimer() = 0.5F;
  wait(0.7);

  sampleAtRest();

  EXPECT_EQ(probe.highlightTimer(), 0.0F);
  EXPECT_FALSE(std::signbit(probe.highlightTimer()));
}

struct StoppedTimerCase {
  const char *name;
  float timer;
};

class StoppedTimerTest : public SamplerTest,
                         public ::testing::WithParamInterface<StoppedTimerCase> {};

TEST_P(StoppedTimerTest, ATimerThatIsNotAboveZeroIsLeftAsItIs) {
  sampleAtRest();
  probe.highlightTimer() = GetParam().timer;
  wait(1.0);

  sampleAtRest();

  EXPECT_EQ(std::bit_cast<std::uint32_t>(probe.highlightTimer()),
            std::bit_cast<std::uint32_t>(GetParam().timer));
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedTimerTest,
                         ::testing::Values(StoppedTimerCase{"Zero", 0.0F},
                                           StoppedTimerCase{"Negative", -1.0F},
                                           StoppedTimerCase{"NaN", NaN}),
                         caseName<StoppedTimerCase>);

// The elapsed time is the 64-bit difference made a float, then divided by 1e9 in float. With
// 2^24 + 1 nanoseconds the conversion rounds, and dividing in double would end one unit apart.
TEST_F(SamplerTest, TheElapsedTimeIsTheDifferenceConvertedToFloatThenDividedInFloat) {
  sampleAtRest();
  const float timer = 0x1.47ae14p-6F; // 0.02
  probe.highlightTimer() = timer;
  advanceSteadyClock(16'777'217);

  sampleAtRest();

  EXPECT_EQ(probe.highlightTimer(), 0x1.a66abp-9F);
  EXPECT_NE(probe.highlightTimer(),
            timer - static_cast<float>(16'777'217.0 / 1e9)); // the double route
}

struct SkippedSampleCase {
  const char *name;
  bool inGame;
  bool gameStateValid;
  bool ballValid;
  std::vector<std::string> queries;
};

class SkippedSampleTest : public SamplerTest,
                          public ::testing::WithParamInterface<SkippedSampleCase> {};

TEST_P(SkippedSampleTest, ChangesNothingAndTheNextSampleSpansTheGap) {
  const SkippedSampleCase &row = GetParam();
  sampleVelocity(Vector{1000.0F, 0.0F, 0.0F});
  probe.highlightTimer() = 3.0F;
  const velorim::SteadyTimePoint lastTick = probe.lastTickTime();
  wait(1.0);
  host.setInGame(row.inGame);
  host.setGameStateValid(row.gameStateValid);
  host.setBallValid(row.ballValid);
  host.setBallVelocity(Vector{2000.0F, 0.0F, 0.0F});
  clearTrace();
  resetSteadyClockReads();

  host.raiseEvent(VehicleInputEvent);

  EXPECT_EQ(trace(), row.queries);
  EXPECT_EQ(steadyClockReads(), 0);
  EXPECT_EQ(probe.currentBallSpeed(), 36.0F);
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
  EXPECT_EQ(probe.lastTickTime(), lastTick);
  EXPECT_EQ(host.liveWrappers()[hostsim::WrapperKind::Actor], 0);

  wait(1.5);
  sampleAtRest();

  EXPECT_EQ(probe.highlightTimer(), 0.5F);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkippedSampleTest,
    ::testing::Values(
        SkippedSampleCase{"NotInGame", false, true, true, {t::IsInGame}},
        SkippedSampleCase{
            "NoGameState", true, false, true, {t::IsInGame, t::GetGameState, t::ServerTest}},
        SkippedSampleCase{"NoBall",
                          true,
                          true,
                          false,
                          {t::IsInGame, t::GetGameState, t::ServerTest, t::GetBall, t::BallTest}}),
    caseName<SkippedSampleCase>);

// Every clock reading moves the clock on by a quarter second: the time spent between the
// sample's two readings must not be charged, so only the quarter from the last reading of one
// sample to the first of the next counts.
TEST_F(SamplerTest, TheTimeBetweenTheTwoClockReadingsIsNotCharged) {
  const std::int64_t quarter = NanosecondsPerSecond / 4;
  setSteadyClockStepPerRead(quarter);
  sampleAtRest();
  const std::int64_t afterFirstSample = steadyClockNow();
  probe.highlightTimer() = 3.0F;

  sampleAtRest();

  // The second reading of the second sample is kept, one quarter before the clock now stands.
  EXPECT_EQ(probe.lastTickTime(), afterFirstSample + quarter);
  EXPECT_EQ(probe.highlightTimer(), 2.75F);
}

// The goal's highlight is charged from the sample before the goal, not from the goal itself.
TEST_F(SamplerTest, AHighlightStartedBetweenSamplesIsChargedFromTheSampleBefore) {
  wait(1.0);
  host.raiseEvent(GoalEvent);
  ASSERT_EQ(probe.highlightTimer(), 3.0F);
  wait(0.5);

  sampleAtRest();

  EXPECT_EQ(probe.highlightTimer(), 1.5F);
}

using SamplerAfterLoadTest = PluginTest;

TEST_F(SamplerAfterLoadTest, TheFirstSampleMeasuresTheTimeSinceTheLoad) {
  load();
  probe.highlightTimer() = 3.0F;
  advanceSteadyClock(NanosecondsPerSecond);

  sampleVelocity(Vector{0.0F, 0.0F, 0.0F});

  EXPECT_EQ(probe.highlightTimer(), 2.0F);
}

TEST_F(SamplerTest, ASampleWritesAndLogsNothing) {
  const std::size_t seen = logSize();

  sampleVelocity(Vector{1234.0F, 56.0F, 7.0F});
  wait(1.0);
  sampleVelocity(Vector{NaN, 0.0F, 0.0F});

  EXPECT_EQ(effects(), std::vector<std::string>{});
  EXPECT_EQ(logSize(), seen);
}

} // namespace
} // namespace velorim::testing
