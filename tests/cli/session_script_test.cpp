// Reading session script lines into commands: words, numbers, quoted texts and comments.
#include <gtest/gtest.h>
#include <string>

#include "SessionScript.h"

namespace {

using hostsim::script::CommandKind;
using hostsim::script::parseLine;

TEST(SessionScriptLine, BlankLinesAndCommentsGiveNoCommandAndNoError) {
  for (const char *line : {"", "   ", "# a comment", "   # indented comment", "\t\r"}) {
    const auto parsed = parseLine(line);
    EXPECT_FALSE(parsed.command) << line;
    EXPECT_EQ(parsed.error, "") << line;
  }
}

struct TextCase {
  const char *name;
  const char *line;
  std::string text;
};

class TextArgument : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextArgument, IsTheRestOfTheLineOrTheUnescapedQuotedText) {
  const auto parsed = parseLine(GetParam().line);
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

TEST(SessionScriptLine, TheSourceIsTheCommandWithoutItsCommentOrBlanks) {
  EXPECT_EQ(parseLine("  play 2.5   # warm up").source, "play 2.5");
}

TEST(SessionScriptLine, NumbersAndWordsFillTheirCommand) {
  const auto play = parseLine("play 2.5").command;
  ASSERT_TRUE(play);
  EXPECT_EQ(play->kind, CommandKind::Play);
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

  const auto canvas = parseLine("canvas 1280x720").command;
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->canvasSize.X, 1280);
  EXPECT_EQ(canvas->canvasSize.Y, 720);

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

TEST(SessionScriptLine, KphGivesTheNearestFloatToTheSpeedOverTheFactor) {
  for (const double kph : {0.0, 42.0, 49.5, 100.0, 150.4, 163.0}) {
    const auto command = parseLine("kph " + std::to_string(kph)).command;
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, CommandKind::Kph);
    EXPECT_EQ(command->velocity.X, static_cast<float>(kph / 0.036)) << kph;
    EXPECT_EQ(command->velocity.Y, 0.0F);
    EXPECT_EQ(command->velocity.Z, 0.0F);
  }
  // 49.5 KPH is 1375 units a second exactly.
  EXPECT_EQ(hostsim::script::unitsPerSecondForKph(49.5), 1375.0F);
}

TEST(SessionScriptText, ReportsEachUnreadableLineWithItsNumberAndKeepsTheRest) {
  const auto script = hostsim::script::parseScript("load\n\nplay x\n# c\ngoal\nwarp\n");
  ASSERT_EQ(script.errors.size(), 2U);
  EXPECT_EQ(script.errors[0].line, 3U);
  EXPECT_EQ(script.errors[1].line, 6U);
  ASSERT_EQ(script.lines.size(), 2U);
  EXPECT_EQ(script.lines[0].number, 1U);
  EXPECT_EQ(script.lines[1].number, 5U);
  EXPECT_EQ(script.lines[1].command.kind, CommandKind::Goal);
}

} // namespace
