// What hostsim does with input it cannot use: each mistake gets its message and exit status 2.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HostsimRun.h"
#include "support/CaseName.h"

namespace {

using velorim::testing::PrintTo;

using velorim::cli_testing::HostsimTest;

// The message starts with the colon and line number, because the test joins it straight onto the
// script's path. It may stop short of the full text: ":1: bad number \"-1\" for idle" matches
// whatever range or hint follows it.
struct UnreadableLine {
  const char *name;
  const char *script;
  // What stderr holds, after "SCRIPT".
  const char *message;
};

// HostsimTest is already a test fixture, so the parameters come in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class UnreadableScriptLine : public HostsimTest,
                             public ::testing::WithParamInterface<UnreadableLine> {};

TEST_P(UnreadableScriptLine, StopsTheRunBeforeAnyLineNamingIt) {
  const auto &param = GetParam();
  const auto outcome = runScript(param.script);
  EXPECT_EQ(outcome.status, 2);
  // The path is put together again here, and its file name must match the one runScript gives a
  // script by default.
  const std::string script = (folder() / "test.session").string();
  // Searching for path and message as one string ties the line number to this script. For
  // unknown_command the text sought ends in "test.session:2: unknown command \"frobnicate\"".
  EXPECT_NE(outcome.err.find(script + param.message), std::string::npos) << outcome.err;
  // Nothing ran: not even the console log was started.
  EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableScriptLine,
    ::testing::Values(
        UnreadableLine{"unknown_command", "load\nfrobnicate 3\n",
                       ":2: unknown command \"frobnicate\""},
        UnreadableLine{"comments_and_blank_lines_still_count", "# a session\n\nplay soon\n",
                       ":3: bad number \"soon\" for play: expected seconds from 0 to 86400"},
        UnreadableLine{"negative_seconds", "idle -1\n", ":1: bad number \"-1\" for idle"},
        UnreadableLine{"a_unit_after_the_number", "play 2s\n", ":1: bad number \"2s\" for play"},
        // A number in a form the reader does not take is told so, not only given the range.
        UnreadableLine{"a_plus_sign", "play +1\n",
                       ":1: bad number \"+1\" for play: expected seconds from 0 to 86400; numbers "
                       "are plain decimals such as 2, 0.5 or -1e3 (no + sign, no 0x, no unit)"},
        UnreadableLine{"a_hexadecimal_number", "play 0x10\n",
                       ":1: bad number \"0x10\" for play: expected seconds from 0 to 86400; "
                       "numbers are plain decimals"},
        UnreadableLine{"a_hexadecimal_component", "ball 0x1 0 0\n",
                       ":1: bad number \"0x1\" for ball: expected a number from -3.4028235e+38 to "
                       "3.4028235e+38, nan, inf or -inf; numbers are plain decimals"},
        UnreadableLine{"a_snapshot_without_its_file", "snapshot\n",
                       ":1: snapshot needs a FILE: a .png path inside the data folder"},
        UnreadableLine{"a_ball_with_two_components", "ball 1 2\n", ":1: missing a word"},
        UnreadableLine{"a_ball_component_that_is_no_number", "ball 1 two 3\n",
                       ":1: bad number \"two\" for ball"},
        UnreadableLine{"a_speed_that_is_no_number", "kph fast\n",
                       ":1: bad number \"fast\" for kph"},
        UnreadableLine{"a_canvas_without_its_cross", "canvas 1920by1080\n",
                       ":1: bad canvas size \"1920by1080\""},
        UnreadableLine{
            "a_canvas_side_beyond_the_largest", "canvas 16385x1080\n",
            ":1: bad canvas size \"16385x1080\": expected WIDTHxHEIGHT, each from 0 to 16384"},
        UnreadableLine{"a_quoted_text_left_open", "expect log \"Velorim\n",
                       ":1: the quoted TEXT of expect log has no closing quote"},
        UnreadableLine{"an_escape_the_text_does_not_know", "expect log \"a\\nb\"\n",
                       ":1: the quoted TEXT of expect log has a backslash"},
        UnreadableLine{"a_game_neither_on_nor_off", "game maybe\n",
                       ":1: \"maybe\" is neither on nor off"},
        UnreadableLine{"a_word_too_many", "goal now\n", ":1: too many words"},
        UnreadableLine{"an_expectation_without_its_text", "expect cvar velorim_shots\n",
                       ":1: expect cvar needs a TEXT"},
        UnreadableLine{"a_fault_of_an_unknown_kind", "fault hook goal\n",
                       ":1: unknown fault \"hook\""}),
    [](const auto &test) { return std::string(test.param.name); });

// Whether `text` holds a byte that would reach the terminal as a control (a line break aside),
// or one that is no UTF-8.
bool holdsRawBytes(const std::string &text) {
  // Where char is signed, '\xff' is -1 and could never be 0x80 or more, so the byte is made
  // unsigned before the comparisons.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte from 0x80 up counts, even one that belongs to valid UTF-8, so the output checked
    // with this has to be plain ASCII apart from the fault looked for.
    return (byte < 0x20 && byte != '\n') || byte == 0x7f || byte >= 0x80;
  });
}

// What a script or a console line echoes back is shown as config.cfg's reports show a line:
// control and non-UTF-8 bytes escaped, a huge word cut with its length given.
TEST_F(HostsimTest, MessagesEscapeAndShortenTheWordsTheyEcho) {
  // Far longer than the whole of stderr is allowed to be below, so a single uncut echo is enough
  // to fail the size check.
  const std::string longWord(5000, 'w');
  // Four lines, each with its own mistake, so the messages carry the numbers 1 to 4. The zero byte
  // is added as a one-character string because a literal turned into a std::string would end at
  // it. It also shows that "1" followed by a zero byte is refused, not read as 1.
  const std::string script = std::string("play \x1b[31mred\xff\n") + "frob\x1b]0;title\x07\n" +
                             "game " + longWord + "\n" + "idle 1" + std::string(1, '\0') + "\n";
  const auto outcome = runScript(script);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_FALSE(holdsRawBytes(outcome.err)) << outcome.err;
  // The doubled backslashes stand for one in the output: the escape byte must appear as the four
  // visible characters \x1b.
  for (const char *shown :
       {":1: bad number \"\\x1b[31mred\\xff\" for play",
        ":2: unknown command \"frob\\x1b]0;title\\x07\"", ":4: bad number \"1\\x00\" for idle"}) {
    EXPECT_NE(outcome.err.find(shown), std::string::npos) << shown << "\n" << outcome.err;
  }
  // The word keeps its first 60 bytes, and the length given is that of the whole word, not of the
  // part cut off.
  EXPECT_NE(outcome.err.find(":3: \"" + std::string(60, 'w') + "... (5000 bytes)\" is neither on"),
            std::string::npos)
      << outcome.err;
  // The limit covers all four messages together, paths included.
  EXPECT_LT(outcome.err.size(), 1000U) << outcome.err;

  // The host console's own refusal echoes the name it does not know the same way.
  const auto console =
      hostsim({"console", "--module", VELORIM_MODULE_PATH, "--data", data().string(), "--quiet"},
              "console \x1b[2Jwipe\n");
  // This session comes from standard input, and the refusal is looked for on standard output, not
  // on stderr as for a script.
  EXPECT_NE(console.out.find("unknown command: \\x1b[2Jwipe"), std::string::npos) << console.out;
  // Both streams are joined, so a raw byte on either one fails the check.
  EXPECT_FALSE(holdsRawBytes(console.out + console.err)) << console.out << console.err;
}

// An editor's byte-order mark at the start of a script, as config.cfg's reader skips it.
TEST_F(HostsimTest, AScriptsByteOrderMarkIsSkipped) {
  const auto outcome =
      runScript("\xEF\xBB\xBFload\nexpect log \"Velorim Plugin Loaded!\"\nunload\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Only at the start: anywhere else it is a word the reader does not know.
  const auto inside = runScript("load\n\xEF\xBB\xBFunload\n");
  EXPECT_EQ(inside.status, 2);
  EXPECT_NE(inside.err.find(":2: unknown command"), std::string::npos) << inside.err;
}

// Each script has one good and one bad line. A reader that stopped at its first mistake would
// report the warp of the first file and never reach the kph of the second, so both messages must
// come from a single run.
TEST_F(HostsimTest, ReportsEveryUnreadableLineOfEveryScriptAtOnce) {
  const auto first = writeFile("first.session", "load\nwarp 9\n");
  const auto second = writeFile("second.session", "kph\nunload\n");
  const auto outcome = hostsim({"run", "--data", data().string(), first.string(), second.string()});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find(first.string() + ":2: unknown command \"warp\""), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(second.string() + ":1: missing a word"), std::string::npos)
      << outcome.err;
}

// The good script comes first on purpose: if scripts were read one at a time as they ran, its load
// would already have left a console.log when the missing one was found.
TEST_F(HostsimTest, AMissingScriptFileIsNamedAndNothingRuns) {
  const auto present = writeFile("present.session", "load\n");
  // Only the path is made; no file is ever written there.
  const auto missing = folder() / "missing.session";
  const auto outcome =
      hostsim({"run", "--data", data().string(), present.string(), missing.string()});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(
      outcome.err.find("cannot read the session script " + missing.string() + ": no such file"),
      std::string::npos)
      << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
}

TEST_F(HostsimTest, AMissingModuleStopsTheRunAtItsLoadWithTheLoadersReason) {
  const auto module = folder() / "nowhere" / "Velorim.so";
  const auto outcome =
      runScript("load\nexpect log \"never checked\"\n", {"--module", module.string()});
  EXPECT_EQ(outcome.status, 2);
  const std::string script = (folder() / "test.session").string();
  EXPECT_NE(outcome.err.find(script + ":1: cannot load module " + module.string()),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find(":2:"), std::string::npos) << outcome.err;
}

// The refusal is tied to the script line that asked for the load, and both version numbers are
// part of the text: raising the host's interface version means changing this message, and the
// version output test below as well.
TEST_F(HostsimTest, AModuleBuiltForAnotherInterfaceVersionIsRefused) {
  const auto outcome = runScript("load\n", {"--module", WRONG_API_MODULE_PATH});
  EXPECT_EQ(outcome.status, 2);
  // Named as the host loaded it: a path from the current folder made whole.
  EXPECT_NE(outcome.err.find(":1: module " +
                             std::filesystem::absolute(WRONG_API_MODULE_PATH).string() +
                             " is built for plug-in interface version 94; this host runs "
                             "version 95"),
            std::string::npos)
      << outcome.err;
}

// An empty string in either of the two "in the way" fields means that nothing is made. The message
// is looked for anywhere in stderr, since no script line is to blame.
struct UnusableFile {
  const char *name;
  // Made in the test's folder before the run: a folder or a file where the run needs the other.
  const char *folderInTheWay;
  const char *fileInTheWay;
  // Words that start with a dash are passed as they stand; the others are paths relative to the
  // test's folder, which is not known when this list is built.
  std::vector<std::string> options;
  const char *message;
};

class UnusableFileOfTheRun : public HostsimTest,
                             public ::testing::WithParamInterface<UnusableFile> {};

TEST_P(UnusableFileOfTheRun, StopsTheRunBeforeItStartsNamingTheFile) {
  const auto &param = GetParam();
  if (*param.folderInTheWay != '\0') {
    // Parents are made too: "data/config.cfg" gives the data folder and, inside it, a folder where
    // the config file should be.
    std::filesystem::create_directories(folder() / param.folderInTheWay);
  }
  if (*param.fileInTheWay != '\0') {
    // An empty file is enough, as only its being there matters: with "plain" a file, the folder
    // plain/data cannot be made.
    writeFile(param.fileInTheWay, "");
  }
  std::vector<std::string> options;
  options.reserve(param.options.size());
  for (const auto &option : param.options) {
    // For example {"--trace", "gone/t.trace"} becomes "--trace" and the full path of gone/t.trace
    // in the test's folder. An empty word stays empty; joined to the folder it would turn into the
    // folder's own path.
    options.push_back(option.empty() || option[0] == '-' ? option : (folder() / option).string());
  }
  const auto outcome = runScript("load\n", options);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find(param.message), std::string::npos) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
}

// The two cases with a missing trace folder look at different ends of one kind of message: the
// first at its opening, the second at the reason, where "gone" is the last part of the missing
// folder's path.
INSTANTIATE_TEST_SUITE_P(Cases, UnusableFileOfTheRun,
                         ::testing::Values(UnusableFile{"config_that_cannot_be_read",
                                                        "data/config.cfg",
                                                        "",
                                                        {},
                                                        "hostsim: cannot read "},
                                           UnusableFile{"data_folder_under_a_file",
                                                        "",
                                                        "plain",
                                                        {"--data", "plain/data"},
                                                        "hostsim: cannot make the data folder "},
                                           UnusableFile{"trace_in_a_missing_folder",
                                                        "",
                                                        "",
                                                        {"--trace", "no/such.trace"},
                                                        "hostsim: cannot write the trace file "},
                                           UnusableFile{"trace_in_a_missing_folder_says_so",
                                                        "",
                                                        "",
                                                        {"--trace", "gone/t.trace"},
                                                        "gone does not exist"},
                                           UnusableFile{"trace_that_is_a_folder",
                                                        "atrace",
                                                        "",
                                                        {"--trace", "atrace"},
                                                        "atrace: it is a folder"}),
                         [](const auto &test) { return std::string(test.param.name); });

// Both lines are readable, so the mistake appears only while the script runs, after the first load
// has worked. The missing ":3:" shows that the run ended there, as the expectation could not have
// held.
TEST_F(HostsimTest, LoadingTwiceIsAScriptErrorThatStopsTheRun) {
  const auto outcome = runScript("load\nload\nexpect log \"never checked\"\n");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find(":2: the module is already loaded"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find(":3:"), std::string::npos) << outcome.err;
}

struct UsageMistake {
  const char *name;
  // Passed to hostsim exactly as written, with no data folder or module added.
  std::vector<std::string> arguments;
  const char *message;
};

class CommandLineMistake : public HostsimTest,
                           public ::testing::WithParamInterface<UsageMistake> {};

TEST_P(CommandLineMistake, IsAUsageErrorWithItsReason) {
  const auto outcome = hostsim(GetParam().arguments);
  EXPECT_EQ(outcome.status, 2);
  // The prefix is part of the search, so the reason must follow "hostsim: " directly.
  EXPECT_NE(outcome.err.find(std::string("hostsim: ") + GetParam().message), std::string::npos)
      << outcome.err;
}

// No x.session is ever created. The command line's own mistake has to be reported whether or not
// the script exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineMistake,
    ::testing::Values(
        UsageMistake{"no_subcommand", {}, "no subcommand"},
        UsageMistake{"an_unknown_subcommand", {"walk"}, "unknown subcommand \"walk\""},
        UsageMistake{"run_without_scripts", {"run"}, "run needs at least one SCRIPT"},
        UsageMistake{"an_unknown_option", {"run", "--frob", "x.session"}, "unknown option --frob"},
        UsageMistake{
            "an_option_without_its_value", {"run", "x.session", "--data"}, "--data needs a value"},
        UsageMistake{"a_bad_canvas_size",
                     {"run", "--canvas", "big", "x.session"},
                     "bad canvas size \"big\""},
        UsageMistake{
            "a_flag_given_a_value", {"run", "--quiet=yes", "x.session"}, "--quiet takes no value"},
        UsageMistake{
            "scripts_given_to_the_console", {"console", "x.session"}, "console takes no scripts"}),
    [](const auto &test) { return std::string(test.param.name); });

// The output is compared whole, not searched, so one extra line or a changed line break fails the
// test.
TEST_F(HostsimTest, VersionNamesHostsimsVersionTheInterfaceVersionAndAGivenModules) {
  const auto outcome = hostsim({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "hostsim " HOSTSIM_VERSION "\nplug-in interface version 95\n");
  // The module's name and version come from its record, and only when it is named.
  const auto named = hostsim({"run", "--version", "--module", VELORIM_MODULE_PATH});
  // This run names no script, which is otherwise a usage error; --version wins over that check and
  // gives status 0.
  EXPECT_EQ(named.status, 0);
  // HOSTSIM_VERSION is a string literal joined to its neighbours at compile time, while the
  // module's version is written out, so a new module version must be entered here too.
  EXPECT_EQ(named.out,
            "hostsim " HOSTSIM_VERSION "\nplug-in interface version 95\nmodule Velorim 1.0.0.67\n");
}

TEST_F(HostsimTest, HelpListsTheSubcommandsAndOptions) {
  const auto outcome = hostsim({"--help"});
  EXPECT_EQ(outcome.status, 0);
  // Only the presence of each text is checked, on standard output; their order and the wording
  // around them are free to change.
  for (const char *word : {"hostsim run [OPTIONS] SCRIPT...", "hostsim console [OPTIONS]",
                           "--module PATH", "--data DIR", "--trace FILE", "--canvas WxH", "--quiet",
                           "Session commands", "Exit status"}) {
    EXPECT_NE(outcome.out.find(word), std::string::npos) << word;
  }
}

} // namespace
