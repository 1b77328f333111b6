// Lines entered at the simulated host's console: commands, setting and showing variables, and
// writeconfig.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Host.h"

namespace {

using Kind = hostsim::ConsoleOutcome::Kind;

// Gives each test a fresh host with one command and one saved variable registered directly on it.
// A test types a line through enterConsoleLine, then checks the outcome's kind, the word lists
// collected in calls and the variable's value, so a refused line can be shown to have reached
// neither of the two.
class ConsoleLine : public ::testing::Test {
protected:
  ConsoleLine() {
    host.consoleHandle()->registerNotifier(
        "velorim_fullreset",
        [this](std::vector<std::string> words) { calls.push_back(std::move(words)); }, "a command",
        0);
    (void)host.consoleHandle()->registerCvar("velorim_shots", "0", "", true, false, 0.0F, false,
                                             0.0F, true);
  }

  hostsim::Host host;
  std::vector<std::vector<std::string>> calls;
};

struct CommandLine {
  std::string line;
  std::vector<std::string> words;
};

// Blanks and tabs separate words, and quotes keep blanks inside one word. An empty pair of quotes
// still counts as a word, and the name itself may be quoted. Inside quotes a backslash escapes a
// quote or a backslash, so "back\\slash" arrives as back\slash.
TEST_F(ConsoleLine, RunsACommandWithTheLinesWordsNameFirst) {
  const std::vector<CommandLine> cases = {
      {"velorim_fullreset", {"velorim_fullreset"}},
      {"  velorim_fullreset\t now  ", {"velorim_fullreset", "now"}},
      {"velorim_fullreset a b c", {"velorim_fullreset", "a", "b", "c"}},
      {R"(velorim_fullreset "two words" "")", {"velorim_fullreset", "two words", ""}},
      {R"(velorim_fullreset "say \"hi\"" "back\\slash")",
       {"velorim_fullreset", R"(say "hi")", R"(back\slash)"}},
      {R"("velorim_fullreset" x)", {"velorim_fullreset", "x"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared for each case, because the comparison below expects exactly one call and would
    // otherwise see those of earlier cases.
    calls.clear();
    const hostsim::ConsoleOutcome outcome = host.enterConsoleLine(c.line);
    EXPECT_EQ(outcome.kind, Kind::Command);
    EXPECT_EQ(calls, std::vector<std::vector<std::string>>{c.words});
  }
}

TEST_F(ConsoleLine, RefusesALineWithAQuoteLeftOpenAndRunsNothingOfIt) {
  // In the last line the backslash makes the second quote part of the text, so the opening one is
  // never closed. The lone quote names nothing, yet it is Unreadable rather than Unknown.
  for (const char *line : {R"(velorim_fullreset "unclosed rest)", R"(velorim_shots "5)", R"(")",
                           R"(velorim_shots "a \" b)"}) {
    SCOPED_TRACE(line);
    const hostsim::ConsoleOutcome outcome = host.enterConsoleLine(line);
    EXPECT_EQ(outcome.kind, Kind::Unreadable);
    EXPECT_EQ(outcome.message, R"(unterminated quote: the line is not run (close it with "))");
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(host.variableValue("velorim_shots"), "0");
}

struct SetLine {
  std::string line;
  std::string value;
};

// Unlike a command's words, an unquoted rest of the line is one value: two words keeps its inner
// blank, while the blanks around -3 are dropped. A quoted empty text sets the variable to empty,
// where the bare name would show it.
TEST_F(ConsoleLine, SetsAVariableToTheRestOfTheLine) {
  const std::vector<SetLine> cases = {
      {"velorim_shots 12", "12"},
      {"velorim_shots   -3  ", "-3"},
      {R"(velorim_shots "1,2,3,")", "1,2,3,"},
      {R"(velorim_shots "a \"quoted\" \\ value")", R"(a "quoted" \ value)"},
      {R"(velorim_shots "")", ""},
      {"velorim_shots two words", "two words"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const hostsim::ConsoleOutcome outcome = host.enterConsoleLine(c.line);
    EXPECT_EQ(outcome.kind, Kind::SetVariable);
    EXPECT_EQ(host.variableValue("velorim_shots"), c.value);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(ConsoleLine, ShowsAVariableNamedAlone) {
  // Set on the host directly, so the quotes belong to the value. The answer escapes them in the
  // same form a typed line uses.
  host.setVariableValue("velorim_shots", R"(say "7")");
  const hostsim::ConsoleOutcome outcome = host.enterConsoleLine("velorim_shots");
  EXPECT_EQ(outcome.kind, Kind::ShowVariable);
  EXPECT_EQ(outcome.message, R"(velorim_shots = "say \"7\"")");
}

TEST_F(ConsoleLine, StoresEverySavedVariableOnWriteconfig) {
  host.enterConsoleLine("velorim_shots 9");
  // Setting a variable changes its live value; the saved one stays absent until writeconfig.
  EXPECT_EQ(host.savedValue("velorim_shots"), std::nullopt);
  EXPECT_EQ(host.enterConsoleLine("writeconfig").kind, Kind::WriteConfig);
  EXPECT_EQ(host.savedValue("velorim_shots"), "9");
}

TEST_F(ConsoleLine, AnswersAnUnknownNameAndRunsNothing) {
  const hostsim::ConsoleOutcome outcome = host.enterConsoleLine("velorim_nothing 1");
  EXPECT_EQ(outcome.kind, Kind::Unknown);
  EXPECT_EQ(outcome.message, "unknown command: velorim_nothing");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(host.variableValue("velorim_shots"), "0");
}

TEST_F(ConsoleLine, TreatsABlankLineAsEmpty) {
  for (const char *line : {"", "   ", "\t\n"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(host.enterConsoleLine(line).kind, Kind::Empty);
  }
  EXPECT_TRUE(calls.empty());
}

// The name must be forgotten along with the handler, which may capture an object that no longer
// exists.
TEST_F(ConsoleLine, ReachesNoCommandAfterThePluginsRegistrationsAreDropped) {
  host.dropPluginRegistrations();
  EXPECT_EQ(host.enterConsoleLine("velorim_fullreset").kind, Kind::Unknown);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ConsoleLine, RunsACommandIssuedByThePluginThroughExecuteCommand) {
  host.consoleHandle()->executeCommand("velorim_fullreset now", false);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"velorim_fullreset", "now"}}));
}

} // namespace
