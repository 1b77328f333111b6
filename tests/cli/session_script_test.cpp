// Reading session script lines into commands: words, numbers, quoted texts and comments.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>

#include "SessionScript.h"
#include "hostsim/GameEvents.h"
#include "support/CaseName.h"

namespace {

using velorim::testing::PrintTo;

using hostsim::script::CommandKind;
using hostsim::script::parseLine;

// A parsed line has three outcomes: a command, an error, or neither, which means there is nothing
// to run or report. The "\t\r" case lets a blank line of a file with Windows line endings pass as
// blank.
TEST(SessionScriptLine, BlankLinesAndCommentsGiveNoCommandAndNoError) {
  for (const char *line : {"", "   ", "# a comment", "   # indented comment", "\t\r"}) {
    const auto parsed = parseLine(line);
    EXPECT_FALSE(parsed.command) << line;
    EXPECT_EQ(parsed.error, "") << line;
  }
}

// Each line is an expect log command, and the text is what should be left once quotes, escapes,
// outer blanks and any comment have been dealt with.
struct TextCase {
  const char *name;
  const char *line;
  std::string text;
};

class TextArgument : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextArgument, IsTheRestOfTheLineOrTheUnescapedQuotedText) {
  const auto parsed = parseLine(GetParam().line);
  // The lines below read through the optional, so the test has to stop here when there is no
  // command.
  ASSERT_TRUE(parsed.command) << parsed.error;
  EXPECT_EQ(parsed.command->kind, CommandKind::ExpectLog);
  EXPECT_EQ(parsed.command->text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextArgument,
    ::testing::Values(
        TextCase{"rest_of_the_line", "expect log Shot counter saved: 3   ",
                 "Shot counter saved: 3"},
        TextCase{"quoted", R"(expect log "Velorim fully reset!")", "Velorim fully reset!"},
        TextCase{"empty", R"(expect log "")", ""},
        TextCase{"escapes", R"(expect log "a \"b\" \\ c")", R"(a "b" \ c)"},
        TextCase{"surrounding_blanks_kept_inside_quotes", R"(expect log "  x  ")", "  x  "},
        TextCase{"comment_after_the_text", "expect log done # the end", "done"},
        TextCase{"hash_inside_a_word", "expect log tile#3", "tile#3"},
        TextCase{"hash_inside_quotes", R"(expect log "# not a comment")", "# not a comment"}),
    [](const auto &test) { return std::string(test.param.name); });

// Outer blanks go along with the comment, but the blank between the words stays.
TEST(SessionScriptLine, TheSourceIsTheCommandWithoutItsCommentOrBlanks) {
  EXPECT_EQ(parseLine("  play 2.5   # warm up").source, "play 2.5");
}

TEST(SessionScriptLine, NumbersAndWordsFillTheirCommand) {
  const auto play = parseLine("play 2.5").command;
  ASSERT_TRUE(play);
  EXPECT_EQ(play->kind, CommandKind::Play);
  // 2.5 has an exact binary form, so plain equality is right here; the same holds for the three
  // components of the ball below.
  EXPECT_EQ(play->seconds, 2.5);

  const auto ball = parseLine("ball 1000 -2.5 3e2").command;
  ASSERT_TRUE(ball);
  EXPECT_EQ(ball->kind, CommandKind::Ball);
  EXPECT_EQ(ball->velocity.X, 1000.0F);
  EXPECT_EQ(ball->velocity.Y, -2.5F);
  EXPECT_EQ(ball->velocity.Z, 300.0F);

  const auto server = parseLine("server none").command;
  ASSERT_TRUE(server);
  EXPECT_EQ(server->kind, CommandKind::Server);
  EXPECT_FALSE(server->on);

  // One word fills two fields: the width before the x goes to X and the height after it to Y.
  const auto canvas = parseLine("canvas 1280x720").command;
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->canvasSize.X, 1280);
  EXPECT_EQ(canvas->canvasSize.Y, 720);

  // The quotes show that an empty text was meant.
  const auto saved = parseLine(R"(expect saved velorim_shots "")").command;
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->kind, CommandKind::ExpectSaved);
  EXPECT_EQ(saved->name, "velorim_shots");
  EXPECT_EQ(saved->text, "");

  // The console line is the host console's to split: its quotes stay.
  const auto console = parseLine(R"(console velorim_counts "1,2" # set)").command;
  ASSERT_TRUE(console);
  EXPECT_EQ(console->text, R"(velorim_counts "1,2")");
}

// std::to_string writes six decimals, so 150.4 is read from "150.400000" and gives the same double
// again. A speed with more decimals than that would not survive the trip, and the comparison could
// fail.
TEST(SessionScriptLine, KphGivesTheNearestFloatToTheSpeedOverTheFactor) {
  for (const double kph : {0.0, 42.0, 49.5, 100.0, 150.4, 163.0}) {
    const auto command = parseLine("kph " + std::to_string(kph)).command;
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, CommandKind::Kph);
    // The division is done on the double and rounded once, at the cast. Rounding the speed to a
    // float first could end one step away from the nearest float.
    EXPECT_EQ(command->velocity.X, static_cast<float>(kph / hostsim::KphPerUnitPerSecond)) << kph;
    EXPECT_EQ(command->velocity.Y, 0.0F);
    EXPECT_EQ(command->velocity.Z, 0.0F);
  }
  // 49.5 KPH is 1375 units a second exactly.
  EXPECT_EQ(hostsim::script::unitsPerSecondForKph(49.5), 1375.0F);
}

// A case gives either an error or a value; where the error is set, the value is not looked at.
struct NumberCase {
  const char *line;
  // What the reader says, empty when it takes the line.
  std::string error;
  // The number the command holds: the span's seconds, the velocity's X or the canvas width.
  double value = 0.0;
};

// The cases have no names, so the test framework numbers them, and a new one is best added with
// its line of text clear enough to identify it.
class NumberArgument : public ::testing::TestWithParam<NumberCase> {};

// Every float argument takes any number whose nearest float is finite, tiny ones as zero, and
// refuses the rest with one message; `kph V` holds to the same rule through its X.
TEST_P(NumberArgument, TakesExactlyTheNumbersWithinItsLimits) {
  const NumberCase &c = GetParam();
  const auto parsed = parseLine(c.line);
  // Compared whole, and without a line number, since parseLine sees one line and cannot know where
  // it stood.
  EXPECT_EQ(parsed.error, c.error);
  if (!c.error.empty()) {
    EXPECT_FALSE(parsed.command);
    return;
  }
  ASSERT_TRUE(parsed.command);
  const auto &command = *parsed.command;
  // The kind decides which field holds the number. Ball and kph both end in default, so a ball
  // line that is accepted must have the number under test as its first component.
  switch (command.kind) {
  case CommandKind::Play:
  case CommandKind::Idle:
    EXPECT_EQ(command.seconds, c.value);
    break;
  case CommandKind::Canvas:
    EXPECT_EQ(command.canvasSize.X, static_cast<int>(c.value));
    // One value stands for both sides, so each accepted canvas case has to be square.
    EXPECT_EQ(command.canvasSize.X, command.canvasSize.Y);
    break;
  default:
    EXPECT_EQ(command.velocity.X, static_cast<float>(c.value));
    // 0.0 and -0.0 compare equal, so the sign is checked on its own: -1e-400 must come out as
    // -0.0.
    EXPECT_FALSE(std::signbit(command.velocity.X) != std::signbit(c.value));
    break;
  }
}

// Kept as a view and turned into a std::string where it is used, because a std::string and a
// string_view cannot be joined with + in C++17 or C++20.
constexpr std::string_view BallRange =
    "expected a number from -3.4028235e+38 to 3.4028235e+38, nan, inf or -inf";
// The largest float times the factor: 49.5 KPH being 1375 units a second makes the factor 0.036,
// and 3.4028235e38 * 0.036 is about 1.2250164e37. A change of the factor moves this range.
constexpr std::string_view KphRange = "expected a number from -1.2250164e+37 to 1.2250164e+37";
constexpr auto LargestFloat = static_cast<double>(std::numeric_limits<float>::max());

// Floats near the top are about 2.03e31 apart, so numbers below about 3.40282357e38 still round to
// the largest; 3.40282356e38 does, 3.4028236e38 does not. At the bottom, the smallest float above
// zero is about 1.4e-45: 1e-46 is under half of that and gives zero for ball, but kph 1e-46 is
// divided by 0.036 first, giving about 2.8e-45, which is not zero. Numbers such as 1e400 and
// -1e-400 are outside even a double's range.
INSTANTIATE_TEST_SUITE_P(
    Limits, NumberArgument,
    ::testing::Values(
        NumberCase{"ball 3.4028235e38 0 0", "", LargestFloat},
        // Beyond the largest float by less than half a step: it is still the nearest.
        NumberCase{"ball -3.40282356e38 0 0", "", -LargestFloat},
        NumberCase{"ball 3.4028236e38 0 0",
                   "bad number \"3.4028236e38\" for ball: " + std::string(BallRange)},
        NumberCase{"ball 1e39 0 0", "bad number \"1e39\" for ball: " + std::string(BallRange)},
        NumberCase{"ball 0 0 1e400", "bad number \"1e400\" for ball: " + std::string(BallRange)},
        // Only the words name the floats that are no number: the spellings a decimal reader
        // also takes stay typos.
        NumberCase{"ball Inf 0 0", "bad number \"Inf\" for ball: " + std::string(BallRange)},
        NumberCase{"ball 0 NAN 0", "bad number \"NAN\" for ball: " + std::string(BallRange)},
        NumberCase{"ball infinity 0 0",
                   "bad number \"infinity\" for ball: " + std::string(BallRange)},
        NumberCase{"ball -nan 0 0", "bad number \"-nan\" for ball: " + std::string(BallRange)},
        NumberCase{"ball 1e-40 0 0", "", 1e-40}, NumberCase{"ball 1e-46 0 0", "", 0.0},
        NumberCase{"ball -1e-400 0 0", "", -0.0},
        NumberCase{"ball -0.000000000000000000000000000000000000000000000001e-300 0 0", "", -0.0},
        NumberCase{"kph 1e37", "", 1e37 / hostsim::KphPerUnitPerSecond},
        NumberCase{"kph -1.2e37", "", -1.2e37 / hostsim::KphPerUnitPerSecond},
        NumberCase{"kph 1.3e37", "bad number \"1.3e37\" for kph: " + std::string(KphRange)},
        NumberCase{"kph 1e40", "bad number \"1e40\" for kph: " + std::string(KphRange)},
        NumberCase{"kph -inf", "bad number \"-inf\" for kph: " + std::string(KphRange)},
        NumberCase{"kph 1e-46", "", 1e-46 / hostsim::KphPerUnitPerSecond},
        NumberCase{"play 0", "", 0.0}, NumberCase{"play 1e-400", "", 0.0},
        NumberCase{"idle 86400", "", 86400.0},
        NumberCase{"idle 86400.001",
                   "bad number \"86400.001\" for idle: expected seconds from 0 to 86400"},
        NumberCase{"play nan", "bad number \"nan\" for play: expected seconds from 0 to 86400"},
        NumberCase{"canvas 0x0", "", 0.0}, NumberCase{"canvas 16384x16384", "", 16384.0},
        NumberCase{"canvas 16385x16385", "bad canvas size \"16385x16385\": expected WIDTHxHEIGHT, "
                                         "each from 0 to 16384"},
        NumberCase{"canvas -1x-1",
                   "bad canvas size \"-1x-1\": expected WIDTHxHEIGHT, each from 0 to 16384"}));

// A game can hand a plug-in any float, so each component takes the words for the floats that
// are no finite number, wherever it stands.
TEST(SessionScriptBall, EachComponentTakesNanAndTheInfinities) {
  struct Case {
    const char *line;
    // The index of the component that takes the word: 0 for X, 1 for Y, 2 for Z.
    int component;
    float value; // NaN for nan
  };
  constexpr float Inf = std::numeric_limits<float>::infinity();
  // A plus sign is taken before inf, though script numbers such as +1 are refused.
  const Case cases[] = {
      {"ball nan 0 0", 0, std::numeric_limits<float>::quiet_NaN()},
      {"ball 0 inf 0", 1, Inf},
      {"ball 0 0 -inf", 2, -Inf},
      {"ball +inf 0 0", 0, Inf},
      {"ball 0 0 nan", 2, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case &c : cases) {
    const auto parsed = parseLine(c.line);
    ASSERT_TRUE(parsed.command) << c.line << ": " << parsed.error;
    const Vector v = parsed.command->velocity;
    const float components[] = {v.X, v.Y, v.Z};
    for (int i = 0; i < 3; ++i) {
      if (i != c.component) {
        // The other two were written as 0 and must stay so, which shows that the word did not
        // reach a neighbour.
        EXPECT_EQ(components[i], 0.0F) << c.line;
      } else if (std::isnan(c.value)) {
        // NaN is unequal even to itself, so EXPECT_EQ could never pass here.
        EXPECT_TRUE(std::isnan(components[i])) << c.line;
      } else {
        EXPECT_EQ(components[i], c.value) << c.line;
      }
    }
  }
}

TEST(SessionScriptText, ReportsEachUnreadableLineWithItsNumberAndKeepsTheRest) {
  const auto script = hostsim::script::parseScript("load\n\nplay x\n# c\ngoal\nwarp\n");
  // The sizes are asserted before the indexing, which would otherwise read past the end of a
  // shorter list.
  ASSERT_EQ(script.errors.size(), 2U);
  EXPECT_EQ(script.errors[0].line, 3U);
  EXPECT_EQ(script.errors[1].line, 6U);
  ASSERT_EQ(script.lines.size(), 2U);
  EXPECT_EQ(script.lines[0].number, 1U);
  // The second command kept has number 5: the number is its place in the text, not in the list.
  EXPECT_EQ(script.lines[1].number, 5U);
  EXPECT_EQ(script.lines[1].command.kind, CommandKind::Goal);
}

} // namespace
