// Reading config.cfg loses nothing: a byte-order mark and CRLF line ends are read as an editor
// meant them, a line hostsim cannot read stays where it was through every save, a name given
// twice is reported, and the reports stay short whatever the file holds.
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "HostsimRun.h"
#include "hostsim/ConfigFile.h"

namespace {

using velorim::cli_testing::HostsimTest;

struct HandEdited {
  const char *name;
  std::string file;
  // What the file holds after two saves in which velorim_shots became 8.
  std::string saved;
  // A report expected on standard error, with the path of config.cfg before it; empty: none.
  std::string report;
};

class AHandEditedConfig : public HostsimTest, public ::testing::WithParamInterface<HandEdited> {};

TEST_P(AHandEditedConfig, LoadsAndIsSavedBackWithNothingLost) {
  const auto &param = GetParam();
  writeFile("data/config.cfg", param.file);
  const auto outcome = runScript("load\n"
                                 "console velorim_shots 8\n"
                                 "console writeconfig\n"
                                 "console writeconfig\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string text = readFile(data() / "config.cfg");
  // The module's own two variables come first or last by their names; only the lines around
  // them are this case's.
  std::string others;
  for (auto line : readLines(data() / "config.cfg")) {
    // A byte-order mark is the file's, whichever line follows it.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) {
      others += line.substr(0, 3);
      line.erase(0, 3);
    }
    if (line.rfind("velorim_counts ", 0) != 0 && line.rfind("velorim_speeds ", 0) != 0) {
      others += line + "\n";
    }
  }
  EXPECT_EQ(others, param.saved) << text;
  if (param.report.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    const std::string report = (data() / "config.cfg").string() + param.report;
    EXPECT_NE(outcome.err.find(report), std::string::npos) << outcome.err;
    // Once, at the start, however many saves follow.
    EXPECT_EQ(outcome.err.find(report), outcome.err.rfind(report)) << outcome.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AHandEditedConfig,
    ::testing::Values(
        HandEdited{"byte_order_mark", "\xEF\xBB\xBFvelorim_shots \"5\"\n",
                   "\xEF\xBB\xBFvelorim_shots \"8\"\n", ""},
        // The line of a variable the host changed is written anew, ending as the line it
        // replaces; the others as they were.
        HandEdited{"crlf_line_ends", "a_setting \"x\"\r\nvelorim_shots \"5\"\r\n",
                   "a_setting \"x\"\r\nvelorim_shots \"8\"\r\n", ""},
        // A variable the file has no line for ends as the file's first line does.
        HandEdited{"crlf_of_an_added_variable", "a_setting \"x\"\r\n",
                   "a_setting \"x\"\r\nvelorim_shots \"8\"\r\n", ""},
        HandEdited{"unreadable_line_kept_in_its_place",
                   "a_setting \"x\"\nnot a setting at all\nvelorim_shots \"5\"\nz_setting 1\n",
                   "a_setting \"x\"\nnot a setting at all\nvelorim_shots \"8\"\nz_setting 1\n",
                   ":2: the value of not is not in double quotes; line kept as it is"},
        HandEdited{"crlf_of_an_unreadable_line_kept",
                   "a_setting \"x\"\r\nnot a setting at all\r\nvelorim_shots \"5\"\r\n",
                   "a_setting \"x\"\r\nnot a setting at all\r\nvelorim_shots \"8\"\r\n",
                   ":2: the value of not is not in double quotes; line kept as it is"},
        HandEdited{"blank_lines_kept", "a_setting \"x\"\n\nvelorim_shots \"5\"\n",
                   "a_setting \"x\"\n\nvelorim_shots \"8\"\n", ""},
        HandEdited{"a_name_given_twice",
                   "velorim_shots \"5\"\na_setting \"x\"\nvelorim_shots \"6\"\n",
                   "a_setting \"x\"\nvelorim_shots \"8\"\n",
                   ":3: velorim_shots is given again (first at line 1); the later line counts"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(HostsimTest, TheLaterOfTwoLinesForOneNameIsTheValueTheModuleGets) {
  writeFile("data/config.cfg", "velorim_shots \"5\"\nvelorim_shots \"6\"\n");
  const auto outcome = runScript("load\nexpect cvar velorim_shots 6\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(HostsimTest, AByteOrderMarkKeepsTheSavedCountsOfTheFirstLine) {
  // Before, the mark made the first name unknown and the next save wrote zeros over the counts.
  std::string counts = "3,";
  for (int tile = 1; tile < 151; ++tile) {
    counts += "0,";
  }
  writeFile("data/config.cfg", "\xEF\xBB\xBFvelorim_counts \"" + counts + "\"\n");
  const auto outcome = runScript("load\nexpect cvar velorim_counts \"" + counts + "\"\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

struct Junk {
  const char *name;
  std::string line;
  // A part the report must show, and bytes it must not contain.
  std::string shown;
  std::string absent;
};

class AnUnreadableLine : public ::testing::TestWithParam<Junk> {};

TEST_P(AnUnreadableLine, IsReportedShortAndWithoutTheBytesThatWouldReachTheTerminal) {
  const auto reading = hostsim::parseConfig(GetParam().line + "\n");
  const auto lines = hostsim::describeProblems("config.cfg", reading);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_LT(lines[0].size(), 300U) << lines[0].size();
  EXPECT_NE(lines[0].find(GetParam().shown), std::string::npos) << lines[0];
  if (!GetParam().absent.empty()) {
    EXPECT_EQ(lines[0].find(GetParam().absent), std::string::npos) << lines[0];
  }
  // Kept whole for the next save all the same.
  EXPECT_EQ(reading.layout.keptLines(), std::vector<std::string_view>{GetParam().line + "\n"});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AnUnreadableLine,
    ::testing::Values(
        Junk{"ten_megabytes", std::string(std::size_t{10} * 1024 * 1024, 'x'),
             "... (10485760 bytes)", ""},
        Junk{"terminal_escapes", "\x1b[2J\x1b[31mred 1", "\\x1b[2J\\x1b[31mred", "\x1b"},
        Junk{"bytes_that_are_not_utf8", "caf\xe9\xff\xfe 1", "caf\\xe9\\xff\\xfe", "\xff"},
        Junk{"utf8_passes_as_it_is", "caf\xc3\xa9 1", "caf\xc3\xa9", ""}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(ConfigReports, StopAtTwentyAndThenSayHowManyMoreThereAre) {
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    text += "broken\n";
  }
  const auto reading = hostsim::parseConfig(text);
  EXPECT_EQ(reading.problems.size(), 100000U);
  const auto lines = hostsim::describeProblems("config.cfg", reading);
  ASSERT_EQ(lines.size(), 21U);
  EXPECT_EQ(lines[19].rfind("config.cfg:20: ", 0), 0U) << lines[19];
  EXPECT_EQ(lines[20], "config.cfg: 99980 more lines with problems not shown");
}

} // namespace
