// A killed session's config.cfg is judged against the lines the session sent: the last
// configuration written whole and the one under way are the only two it may hold.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hostsim/validator/ConfigWrites.h"

namespace {

// One killed session: `lines` are replayed in order into a ConfigWrites that starts from "before",
// and `onDisk` is then judged against what they left. `name` becomes the test's suffix, so it must
// be unique and hold only letters, digits and underscores.
struct Case {
  const char *name;
  std::vector<std::string> lines;
  std::string onDisk;
  // Empty where the file is accepted.
  std::string refusal;
};

class AKilledSessionsConfig : public testing::TestWithParam<Case> {};

TEST_P(AKilledSessionsConfig, IsAcceptedOnlyAsTheLastSaveOrTheOneUnderWay) {
  const Case &c = GetParam();
  // "before" counts as the last configuration written until a "written" line replaces it: after
  // "writing one" alone it is still accepted, after "written one" it is refused.
  hostsim::validate::ConfigWrites writes("before");
  for (const std::string &line : c.lines) {
    // An assertion, since a line not taken would leave the file judged against a different
    // session.
    ASSERT_TRUE(writes.take(line)) << line;
  }
  EXPECT_EQ(writes.refusal(c.onDisk), c.refusal);
}

// The caller's `rest` closes the parenthesis opened here, then names the save under way, or none,
// and the text found.
std::string neither(const char *rest) {
  return std::string("config.cfg holds neither the last configuration written (") + rest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AKilledSessionsConfig,
    testing::Values(
        Case{"no_save_begun_the_file_as_before", {}, "before", ""},
        Case{"no_save_begun_another_file",
             {},
             "other",
             neither("before) nor the one under way (none), but other")},
        Case{"a_save_done_its_configuration", {"writing one", "written one"}, "one", ""},
        Case{"a_save_done_the_file_as_before",
             {"writing one", "written one"},
             "before",
             neither("one) nor the one under way (none), but before")},
        Case{"a_save_under_way_the_last_written",
             {"writing one", "written one", "writing two"},
             "one",
             ""},
        Case{"a_save_under_way_its_configuration",
             {"writing one", "written one", "writing two"},
             "two",
             ""},
        Case{"a_save_under_way_another_file",
             {"writing one", "written one", "writing two"},
             "other",
             neither("one) nor the one under way (two), but other")},
        Case{"the_first_save_under_way_the_file_as_before", {"writing one"}, "before", ""}),
    [](const testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

TEST(ConfigWrites, TakesOnlyTheSessionsSaveLinesAndCountsTheSavesBegun) {
  hostsim::validate::ConfigWrites writes("before");
  EXPECT_FALSE(writes.take("wrote one"));
  EXPECT_FALSE(writes.take(""));
  EXPECT_TRUE(writes.take("writing one"));
  EXPECT_TRUE(writes.take("written one"));
  EXPECT_TRUE(writes.take("writing two"));
  // Saves count from their "writing" line, finished or not: two begun here, though only "one" was
  // written. The two lines refused above add nothing.
  EXPECT_EQ(writes.savesBegun(), 2);
  EXPECT_EQ(writes.refusal("before"), neither("one) nor the one under way (two), but before"));
}

} // namespace
