// The trace: every host call the plug-in makes, under the script line it answers.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HostsimRun.h"
#include "hostsim/GameEvents.h"

namespace {

using velorim::cli_testing::HostsimTest;

// The lines under the marker `marker`, up to the next marker.
std::vector<std::string> section(const std::vector<std::string> &trace, const std::string &marker) {
  auto begin = std::find(trace.begin(), trace.end(), marker);
  if (begin == trace.end()) {
    return {};
  }
  ++begin;
  const auto end =
      std::find_if(begin, trace.end(), [](const std::string &line) { return line[0] == '#'; });
  return {begin, end};
}

std::size_t countLines(const std::vector<std::string> &lines, const std::string &line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(HostsimTest, TheTraceOfLoadFollowsTheRegistrationOrderOfOnLoad) {
  const auto trace = folder() / "load.trace";
  const auto outcome = runScript("load\n", {"--trace", trace.string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string at = (folder() / "test.session").string();
  const std::vector<std::string> expected{
      R"(CVarManagerWrapper::log "Velorim Plugin Loaded!")",
      R"(CVarManagerWrapper::registerCvar "velorim_speeds" "" "Stores speeds achieved" true false 0 false 0 true)",
      R"(CVarManagerWrapper::registerCvar "velorim_shots" "0" "Shot attempts counter" true false 0 false 0 true)",
      R"(CVarManagerWrapper::registerCvar "velorim_counts" "" "Stores tile hit counts" true false 0 false 0 true)",
      R"(CVarManagerWrapper::registerNotifier "velorim_fullreset" <fn> "Fully resets speeds, counts, and attempts" 0)",
      "GameWrapper::HookEvent \"" + std::string(hostsim::GoalScoredEvent) + "\" <fn>",
      "GameWrapper::HookEvent \"" + std::string(hostsim::VehicleInputEvent) + "\" <fn>",
      R"(GameWrapper::RegisterDrawable <fn>)",
      R"(GameWrapper::SetTimeout <fn> 2)",
      R"(GameWrapper::SetTimeout <fn> 2.5)",
      R"(GameWrapper::SetTimeout <fn> 3)",
      R"(CVarManagerWrapper::log "Velorim fully initialized!")",
  };
  const auto lines = readLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "# " + at + ":1 load");
  EXPECT_EQ(section(lines, "# " + at + ":1 load"), expected);
}

TEST_F(HostsimTest, MarkersNameEachScriptLineAsWrittenWithoutItsComment) {
  const auto trace = folder() / "markers.trace";
  const auto outcome = runScript("load\n# nothing to trace\n\ngoal   # scored from midfield\n",
                                 {"--trace", trace.string()}, "markers.session");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> markers;
  for (const auto &line : readLines(trace)) {
    if (line[0] == '#') {
      markers.push_back(line);
    }
  }
  const std::string at = (folder() / "markers.session").string();
  const std::vector<std::string> expected{"# " + at + ":1 load", "# " + at + ":4 goal",
                                          "# end of the run: unload"};
  EXPECT_EQ(markers, expected);
  // Under the goal's marker, the goal handler's presence tests of the three variables.
  const std::vector<std::string> goal{"CVarWrapper::IsNull velorim_speeds",
                                      "CVarWrapper::IsNull velorim_counts",
                                      "CVarWrapper::IsNull velorim_shots"};
  EXPECT_EQ(section(readLines(trace), "# " + at + ":4 goal"), goal);
}

TEST_F(HostsimTest, PlayRaisesInputAndDrawsFramesOnlyWhileAGameIsInProgress) {
  const auto trace = folder() / "play.trace";
  const auto outcome = runScript("load\ngame on\nplay 0.5\ngame off\nplay 0.25\nidle 0.25\n",
                                 {"--trace", trace.string()}, "play.session");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto lines = readLines(trace);
  const std::string at = (folder() / "play.session").string();

  // Vehicle input at 120 a second and frames at 60: at most 60 and 30 in half a second. A busy
  // machine (a sanitizer's, a loaded one's) makes the host skip some, never add any, so how many
  // it did run says nothing here beyond that there were some of each.
  const auto inGame = section(lines, "# " + at + ":3 play 0.5");
  const std::size_t inputs = countLines(inGame, "GameWrapper::GetCurrentGameState");
  const std::size_t frames = countLines(inGame, "CanvasWrapper::GetSize") / 2;
  EXPECT_LE(inputs, 60U);
  EXPECT_GE(inputs, 1U);
  EXPECT_LE(frames, 30U);
  EXPECT_GE(frames, 1U);

  EXPECT_EQ(section(lines, "# " + at + ":5 play 0.25"), std::vector<std::string>{});
  EXPECT_EQ(section(lines, "# " + at + ":6 idle 0.25"), std::vector<std::string>{});
}

TEST_F(HostsimTest, TimedStepsRunWhenDueDuringIdleAndNotBefore) {
  const auto trace = folder() / "idle.trace";
  // Half a second of slack on both sides: a loaded machine (or Wine) may take a while between
  // the module's onLoad, which sets the steps, and the first idle.
  const auto outcome =
      runScript("load\nidle 1.5\nidle 2.0\n", {"--trace", trace.string()}, "idle.session");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto lines = readLines(trace);
  const std::string at = (folder() / "idle.session").string();
  EXPECT_EQ(section(lines, "# " + at + ":2 idle 1.5"), std::vector<std::string>{});
  // Under the second idle, each timed step's own marker, then what it logged.
  const auto idle = std::find(lines.begin(), lines.end(), "# " + at + ":3 idle 2.0");
  ASSERT_NE(idle, lines.end());
  std::vector<std::string> logged;
  std::size_t steps = 0;
  for (auto line = idle + 1; line != lines.end(); ++line) {
    if (line->rfind("# timed step due at ", 0) == 0) {
      ++steps;
    } else if ((*line)[0] == '#') {
      break;
    } else if (line->rfind("CVarManagerWrapper::log ", 0) == 0) {
      logged.push_back(*line);
    }
  }
  EXPECT_EQ(steps, 3U);
  const std::vector<std::string> expected{
      R"(CVarManagerWrapper::log "Initializing SpeedTiles and loading CVars...")",
      R"(CVarManagerWrapper::log "No previous speeds found.")",
      R"(CVarManagerWrapper::log "No previous tile counts found.")",
      R"(CVarManagerWrapper::log "Shot counter loaded: 0")",
      R"(CVarManagerWrapper::log "No previous speed counts found. Starting fresh.")",
  };
  EXPECT_EQ(logged, expected);
}

} // namespace
