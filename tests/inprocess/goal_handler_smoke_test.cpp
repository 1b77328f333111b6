// A first goal end to end: sampled, rounded, unlocked, counted, saved.
#include <gtest/gtest.h>

#include "support/PluginFixture.h"

namespace velorim::testing {
namespace {

using GoalSmoke = PluginTest;

TEST_F(GoalSmoke, AFirstGoalOnTile42UnlocksCountsAndSavesIt) {
  load();
  runReadBack();
  clearTrace();
  const std::size_t logStart = host.consoleLog().size();
  goalAt(42.0);
  EXPECT_EQ(logSince(logStart),
            (std::vector<std::string>{"Unlocked speed: 42 KPH",
                                      "Updated and saved repetition count for 42 KPH",
                                      "Shot counter saved: 1"}));
  EXPECT_EQ(probe.tileCounts()[42], 1);
  EXPECT_EQ(saved("velorim_shots"), "1");
}

} // namespace
} // namespace velorim::testing
