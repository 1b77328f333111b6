// The expect commands: what holds passes silently, what does not is reported and the run goes on.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HostsimRun.h"

namespace {

using velorim::cli_testing::HostsimTest;

TEST_F(HostsimTest, EveryFailedExpectationIsReportedAndTheRunGoesOnToItsEnd) {
  const auto outcome = runScript("load\n"
                                 "expect log \"No such line\"\n"
                                 "expect cvar velorim_shots 5\n"
                                 "expect saved velorim_shots 0\n"
                                 "expect cvar velorim_nothing \"\"\n"
                                 "expect log \"Velorim fully initialized!\"\n"
                                 "unload\n"
                                 "expect saved velorim_shots 0\n");
  // Failed expectations alone give status 1; a line that is refused or cannot be read gives 2, as
  // the later tests show.
  EXPECT_EQ(outcome.status, 1);
  const std::string at = (folder() / "test.session").string();
  for (const std::string &message :
       {at + ":2: expected log line \"No such line\" in the console log, found 2 other lines, "
             "the next being \"Velorim Plugin Loaded!\"",
        at + ":3: expected velorim_shots \"5\", found \"0\"",
        at + ":4: expected config.cfg to hold velorim_shots \"0\", found no config.cfg written "
             "yet",
        at + ":5: expected velorim_nothing \"\", found no such variable registered",
        std::string("hostsim: 4 of 6 expectations failed")}) {
    EXPECT_NE(outcome.err.find(message), std::string::npos) << message << "\n" << outcome.err;
  }
  EXPECT_EQ(outcome.err.find(":6:"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find(":8:"), std::string::npos) << outcome.err;
}

TEST_F(HostsimTest, AnExpectedLogLineMustComeAfterTheOneThePreviousExpectationMatched) {
  const auto outcome = runScript("load\n"
                                 "expect log \"Velorim fully initialized!\"\n"
                                 "expect log \"Velorim Plugin Loaded!\"\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find(":3: expected log line \"Velorim Plugin Loaded!\" after console-log "
                             "line 2 (\"Velorim fully initialized!\"), found it only earlier, at "
                             "line 1"),
            std::string::npos)
      << outcome.err;
}

TEST_F(HostsimTest, QuotedTextsAreTakenWithoutTheirQuotesAndTheEmptyTextIsTwoQuotes) {
  // velorim_speeds starts empty; a value set at the console keeps its quotes and backslashes.
  const auto outcome =
      runScript("load\n"
                "expect cvar velorim_speeds \"\"\n"
                "console velorim_counts \"say \\\"hi\\\" \\\\ back\"\n"
                "expect cvar velorim_counts \"say \\\"hi\\\" \\\\ back\"\n"
                "console velorim_counts plain # a comment, not the value\n"
                "expect cvar velorim_counts plain\n"
                "expect log Velorim Plugin Loaded!   # unquoted, to the comment\n");
  // The status is enough here, since one failed expectation would make it 1.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(HostsimTest, TheConsoleLogIsEchoedAndKeptInTheDataFolderInOrder) {
  const auto script = writeFile("echo.session", "load\nunload\n");
  const auto outcome = hostsim({"run", "--data", data().string(), script.string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> expected{"Velorim Plugin Loaded!", "Velorim fully initialized!",
                                          "Saved speeds, shotCounter, and tileCounts on unload."};
  EXPECT_EQ(readLines(data() / "console.log"), expected);
  // The whole output is compared, so any extra line on standard output fails the test too.
  EXPECT_EQ(outcome.out, expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");

  // A second run starts the log afresh; --quiet keeps it off standard output.
  const auto quiet = runScript("load\n");
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  // Three lines and not six show that the log was emptied first. This script has no unload line,
  // so the third of them also shows that the module is unloaded when the script ends.
  EXPECT_EQ(readLines(data() / "console.log"), expected);
}

TEST_F(HostsimTest, TheConsoleReadsTheSameCommandsAndGoesOnAfterAMistake) {
  const auto outcome =
      hostsim({"console", "--module", VELORIM_MODULE_PATH, "--data", data().string(), "--quiet"},
              "load\n"
              "frobnicate\n"
              "console velorim_shots 4\n"
              "expect cvar velorim_shots 4\n"
              "expect cvar velorim_shots 9\n");
  // The worst of what happened: an unreadable line.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("<console>:2: unknown command \"frobnicate\""), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("<console>:5: expected velorim_shots \"9\", found \"4\""),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("<console>:4:"), std::string::npos) << outcome.err;
}

TEST_F(HostsimTest, AConsoleLineWithAQuoteLeftOpenIsRefusedWithAMessageAndNotRun) {
  const auto script = runScript("load\nconsole velorim_shots \"7\nexpect cvar velorim_shots 0\n");
  EXPECT_EQ(script.status, 2);
  EXPECT_NE(
      script.err.find("test.session:2: the host console refused the line: unterminated quote"),
      std::string::npos)
      << script.err;

  // At the prompt the session goes on, and nothing of the line ran.
  const auto typed =
      hostsim({"console", "--module", VELORIM_MODULE_PATH, "--data", data().string(), "--quiet"},
              "load\nconsole velorim_shots \"7\nexpect cvar velorim_shots 0\n");
  EXPECT_EQ(typed.status, 2);
  EXPECT_NE(typed.err.find("<console>:2: the host console refused the line: unterminated quote"),
            std::string::npos)
      << typed.err;
  EXPECT_EQ(typed.err.find("<console>:3:"), std::string::npos) << typed.err;
}

// The script name "-" makes run read standard input, and messages then carry <stdin> where a
// file's path would stand. The expectation is meant to fail, because only a failure prints that
// name.
TEST_F(HostsimTest, AScriptFromStandardInputIsNamedStdin) {
  const auto outcome =
      hostsim({"run", "--module", VELORIM_MODULE_PATH, "--data", data().string(), "--quiet", "-"},
              "load\nexpect cvar velorim_shots 1\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("<stdin>:2: expected velorim_shots \"1\", found \"0\""),
            std::string::npos)
      << outcome.err;
}

} // namespace
