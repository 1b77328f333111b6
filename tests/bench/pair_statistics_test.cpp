// The verdict on a pair's ratio and the quartiles it is taken from.
#include <gtest/gtest.h>
#include <vector>

#include "PairStatistics.h"

namespace velorim::bench {
namespace {

struct QuartileCase {
  std::vector<double> values;
  Quartiles expected;
};

class QuartilesTest : public ::testing::TestWithParam<QuartileCase> {};

TEST_P(QuartilesTest, InterpolateBetweenTheNearestSortedValues) {
  const QuartileCase &c = GetParam();
  const Quartiles found = quartilesOf(c.values);
  EXPECT_DOUBLE_EQ(found.lower, c.expected.lower);
  EXPECT_DOUBLE_EQ(found.median, c.expected.median);
  EXPECT_DOUBLE_EQ(found.upper, c.expected.upper);
}

INSTANTIATE_TEST_SUITE_P(
    Values, QuartilesTest,
    ::testing::Values(QuartileCase{{7.0}, {7.0, 7.0, 7.0}},
                      // Unsorted on purpose; an even count puts the median between two values.
                      QuartileCase{{4.0, 1.0, 3.0, 2.0}, {1.75, 2.5, 3.25}},
                      QuartileCase{{5.0, 1.0, 4.0, 2.0, 3.0}, {2.0, 3.0, 4.0}},
                      QuartileCase{{1.0, 1.0, 1.0, 10.0}, {1.0, 1.0, 3.25}}));

struct VerdictCase {
  Quartiles ratio;
  double goal;
  Verdict expected;
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, IsTakenOnTheUnroundedMedianAndItsSpread) {
  const VerdictCase &c = GetParam();
  EXPECT_EQ(judge(c.ratio, c.goal), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, VerdictTest,
    ::testing::Values(
        // The whole spread below the goal, or above it.
        VerdictCase{{1.10, 1.15, 1.19}, 1.20, Verdict::Met},
        VerdictCase{{1.201, 1.204, 1.21}, 1.20, Verdict::Missed},
        // 1.204 rounds to 1.20 but is above it.
        VerdictCase{{1.2035, 1.204, 1.2045}, 1.20, Verdict::Missed},
        // A spread that holds the goal cannot tell, whichever side the median is on.
        VerdictCase{{1.18, 1.19, 1.22}, 1.20, Verdict::WithinNoise},
        VerdictCase{{1.18, 1.21, 1.22}, 1.20, Verdict::WithinNoise},
        VerdictCase{{1.20, 1.20, 1.20}, 1.20, Verdict::WithinNoise},
        VerdictCase{{0.9, 1.0, 1.1}, 0.0, Verdict::NoGoal}));

} // namespace
} // namespace velorim::bench
