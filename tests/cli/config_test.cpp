// config.cfg: its line format, its safe rewrite, and saved values surviving from run to run.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HostsimRun.h"
#include "hostsim/ConfigFile.h"
#include "support/CaseName.h"

namespace {

using velorim::testing::PrintTo;

using velorim::cli_testing::HostsimTest;

// One value and the exact line it must be stored as, without a line break. The name becomes the
// test's suffix, so it may hold only letters, digits and underscores.
struct SavedValue {
  const char *name;
  std::string value;
  std::string line;
};

class ConfigLine : public ::testing::TestWithParam<SavedValue> {};

// Checks both directions against the same expected line, so an error made alike in writing and
// reading cannot cancel itself out.
TEST_P(ConfigLine, IsWrittenEscapedAndReadsBackToTheSameValue) {
  const auto &param = GetParam();
  EXPECT_EQ(hostsim::formatConfigLine("velorim_counts", param.value), param.line);
  const auto reading = hostsim::parseConfig(param.line + "\n");
  EXPECT_TRUE(reading.problems.empty());
  // Checked before the lookup, because at() throws for a name that is not there.
  ASSERT_EQ(reading.values.count("velorim_counts"), 1U);
  EXPECT_EQ(reading.values.at("velorim_counts"), param.value);
}

// The raw strings show the lines as they are in the file. In the last case the value holds a real
// line feed and a real carriage return, each written as a backslash and a letter, so that the
// value stays on one line.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigLine,
    ::testing::Values(SavedValue{"plain", "1,2,3,", R"(velorim_counts "1,2,3,")"},
                      SavedValue{"empty", "", R"(velorim_counts "")"},
                      SavedValue{"spaces_kept", "  two  words ",
                                 R"(velorim_counts "  two  words ")"},
                      SavedValue{"quotes_and_backslashes", R"(say "hi" \ back)",
                                 R"(velorim_counts "say \"hi\" \\ back")"},
                      SavedValue{"line_breaks", "a\nb\rc", R"(velorim_counts "a\nb\rc")"}),
    [](const auto &test) { return std::string(test.param.name); });

// A line that cannot be read and the whole reason expected for it, without file name or line
// number.
struct BadLine {
  const char *name;
  const char *line;
  const char *reason;
};

class UnreadableConfigLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(UnreadableConfigLine, IsReportedWithItsNumberAndTheLinesAroundItStillLoad) {
  // The bad line ends in CRLF between neighbours that end in LF. The carriage return must count as
  // part of the line break and not turn up in the name, the value or the reason.
  const std::string text =
      std::string("velorim_shots \"12\"\n") + GetParam().line + "\r\nvelorim_speeds \"101\"\n";
  const auto reading = hostsim::parseConfig(text);
  // Must hold before the first problem is looked at, and shows that neither neighbour was
  // reported.
  ASSERT_EQ(reading.problems.size(), 1U);
  EXPECT_EQ(reading.problems[0].line, 2U);
  EXPECT_EQ(reading.problems[0].reason, GetParam().reason);
  const hostsim::ConfigValues expected{{"velorim_shots", "12"}, {"velorim_speeds", "101"}};
  // The whole map is compared, so a bad line that still left a value behind would fail here.
  EXPECT_EQ(reading.values, expected);
}

// In the unknown escape case the raw string holds a backslash and a t, not a tab. The reason is an
// ordinary literal, where the doubled backslash stands for one.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnreadableConfigLine,
    ::testing::Values(BadLine{"value_not_quoted", "velorim_counts 1,2,3,",
                              "the value of velorim_counts is not in double quotes"},
                      BadLine{"no_closing_quote", "velorim_counts \"1,2",
                              "the value of velorim_counts has no "
                              "closing quote"},
                      BadLine{"unknown_escape", R"(velorim_counts "1\t2")",
                              "the value of velorim_counts has an unknown escape \\t"},
                      BadLine{"text_after_the_value", "velorim_counts \"1\" 2",
                              "text after the closing quote of the value of velorim_counts"},
                      BadLine{"no_name", "\"1,2,3,\"", "no variable name before the value"},
                      BadLine{"no_value", "velorim_counts",
                              "no value after velorim_counts: expected velorim_counts \"VALUE\""}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(HostsimTest, TheConfigIsRewrittenWholeAndSortedLeavingNoTemporaryFile) {
  const auto file = folder() / "config.cfg";
  // The names are passed in the opposite order to the one expected in the file.
  hostsim::writeConfigFile(file, {{"velorim_speeds", "1"}, {"other_setting", "x y"}});
  EXPECT_EQ(readFile(file), "other_setting \"x y\"\nvelorim_speeds \"1\"\n");
  // The second call passes one name and the two earlier lines disappear: called this way, the
  // function writes just the values it is given and merges nothing from the old file.
  hostsim::writeConfigFile(file, {{"velorim_shots", "2"}});
  EXPECT_EQ(readFile(file), "velorim_shots \"2\"\n");
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"config.cfg"});
}

TEST_F(HostsimTest, SavedValuesSurviveIntoTheNextRun) {
  const auto first = runScript("load\n"
                               "console velorim_shots 7\n"
                               "console writeconfig\n"
                               "expect saved velorim_shots 7\n");
  // The second run proves something only if the first one saved, so a failure here ends the test.
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> lines = readLines(data() / "config.cfg");
  ASSERT_EQ(lines.size(), 3U);
  // Sorted by name.
  EXPECT_EQ(lines[0].rfind("velorim_counts \"", 0), 0U) << lines[0];
  // Only this value was set by the script, so only this line is compared in full; the other two
  // are checked by name.
  EXPECT_EQ(lines[1], "velorim_shots \"7\"");
  EXPECT_EQ(lines[2].rfind("velorim_speeds \"", 0), 0U) << lines[2];

  // A new run reads config.cfg and gives the variable its saved value when it is registered.
  const auto second = runScript("load\nexpect cvar velorim_shots 7\n");
  // The second script sets nothing, so the 7 it expects can only come from the file.
  EXPECT_EQ(second.status, 0) << second.err;
}

// The second of four lines lacks its quotes. The lines around it must still give their values,
// while velorim_speeds gets none from the file.
TEST_F(HostsimTest, AHandEditedConfigLoadsItsGoodLinesAndReportsTheBadOne) {
  writeFile("data/config.cfg", "velorim_shots \"12\"\n"
                               "velorim_speeds 101\n"
                               "velorim_counts \"1,2,3,\"\n"
                               "another_plugins_setting \"kept\"\n");
  // No command here touches another_plugins_setting, so finding it after writeconfig shows that a
  // save carries over variables the run did not set.
  const auto outcome = runScript("load\n"
                                 "expect cvar velorim_shots 12\n"
                                 "expect cvar velorim_counts \"1,2,3,\"\n"
                                 "expect cvar velorim_speeds \"\"\n"
                                 "console writeconfig\n"
                                 "expect saved another_plugins_setting kept\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The report must give the file's full path and the line number, counted from 1.
  EXPECT_NE(outcome.err.find((data() / "config.cfg").string() +
                             ":2: the value of velorim_speeds is not in double quotes; line "
                             "kept as it is"),
            std::string::npos)
      << outcome.err;
}

} // namespace
