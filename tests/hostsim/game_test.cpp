// The simulated game: event hooks, drawables, one-shot timeouts on the host's clock, the state
// of play and what dropping a plug-in's registrations leaves.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/Host.h"

namespace {

// Steps a simulated host through time by hand and checks which plug-in callbacks run, in what
// order and with what arguments. Callbacks append to a list or bump a counter, and the test
// compares that record after moving the clock, raising an event, drawing a frame or entering a
// console line. Advancing the clock runs no timeout by itself: due ones run in runDueTimeouts or
// just ahead of the next event.
constexpr hostsim::Nanoseconds Second = hostsim::NanosecondsPerSecond;

class Game : public ::testing::Test {
protected:
  // The callback holds its own copy of name, because the caller's temporary string is gone by the
  // time the timeout runs.
  void timeoutNamed(const std::string &name, float seconds) {
    host.gameHandle()->SetTimeout(
        [this, name](GameWrapper *game) {
          ran.push_back(name);
          EXPECT_NE(game, nullptr);
        },
        seconds);
  }

  hostsim::Host host;
  std::vector<std::string> ran;
};

// Timeouts are set out of due order and with a tie at 2.0 s: due time decides first, and the order
// of setting breaks the tie.
TEST_F(Game, RunsEachTimeoutOnceWhenDueInOrderOfDueTime) {
  timeoutNamed("3.0", 3.0F);
  timeoutNamed("2.0", 2.0F);
  timeoutNamed("2.5", 2.5F);
  timeoutNamed("2.0 again", 2.0F);
  EXPECT_EQ(host.nextTimeoutDue(), 2 * Second);

  // One nanosecond short of 2 s nothing may run; the next step of 1 lands exactly on the due time,
  // which already counts as due.
  host.advanceClock(2 * Second - 1);
  EXPECT_EQ(host.runDueTimeouts(), 0U);
  EXPECT_TRUE(ran.empty());

  host.advanceClock(1);
  EXPECT_EQ(host.runDueTimeouts(), 2U);
  EXPECT_EQ(ran, (std::vector<std::string>{"2.0", "2.0 again"}));
  EXPECT_EQ(host.registrations().pendingTimeouts, 2U);

  // The clock jumps to 12 s, past both remaining timeouts; a single run takes both, 2.5 before 3.0
  // although 3.0 was set first.
  host.advanceClock(10 * Second);
  EXPECT_EQ(host.runDueTimeouts(), 2U);
  EXPECT_EQ(ran, (std::vector<std::string>{"2.0", "2.0 again", "2.5", "3.0"}));
  EXPECT_EQ(host.runDueTimeouts(), 0U);
  EXPECT_EQ(ran.size(), 4U);
  EXPECT_EQ(host.nextTimeoutDue(), std::nullopt);
}

TEST_F(Game, CountsATimeoutFromTheMomentItWasSet) {
  // A nonzero start separates delay from absolute time: 5 s plus a delay of 1 s is due at 6 s, so
  // the half step to 5.5 s runs nothing and the next one does.
  host.advanceClock(5 * Second);
  timeoutNamed("late", 1.0F);
  EXPECT_EQ(host.nextTimeoutDue(), 6 * Second);
  host.advanceClock(Second / 2);
  EXPECT_EQ(host.runDueTimeouts(), 0U);
  host.advanceClock(Second / 2);
  EXPECT_EQ(host.runDueTimeouts(), 1U);
}

TEST_F(Game, RunsATimeoutSetByARunningTimeoutOnlyWhenItIsDue) {
  host.gameHandle()->SetTimeout(
      [this](GameWrapper *game) {
        ran.emplace_back("outer");
        game->SetTimeout([this](GameWrapper * /*game*/) { ran.emplace_back("inner"); }, 1.0F);
      },
      1.0F);
  host.advanceClock(Second);
  EXPECT_EQ(host.runDueTimeouts(), 1U);
  EXPECT_EQ(ran, std::vector<std::string>{"outer"});
  host.advanceClock(Second);
  EXPECT_EQ(host.runDueTimeouts(), 1U);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

// A run leaves a timeout set during it for the next call even when its delay is zero; otherwise a
// callback that re-arms itself would keep one run going until the limit of 100.
TEST_F(Game, LeavesATimeoutThatRearmsItselfAtOnceForTheNextRun) {
  // Re-arms itself without delay, a bounded number of times so that a fault shows as a count.
  std::function<void(GameWrapper *)> rearm = [&](GameWrapper *game) {
    ran.emplace_back("rearm");
    if (ran.size() < 100) {
      game->SetTimeout(rearm, 0.0F);
    }
  };
  host.gameHandle()->SetTimeout(rearm, 0.0F);
  EXPECT_EQ(host.runDueTimeouts(), 1U);
  EXPECT_EQ(host.registrations().pendingTimeouts, 1U);
  EXPECT_EQ(host.runDueTimeouts(), 1U);
  EXPECT_EQ(ran.size(), 2U);
}

TEST_F(Game, NeverRunsATimeoutAfterTheRegistrationsAreDropped) {
  timeoutNamed("dropped", 1.0F);
  host.dropPluginRegistrations();
  host.advanceClock(5 * Second);
  EXPECT_EQ(host.runDueTimeouts(), 0U);
  EXPECT_TRUE(ran.empty());
}

struct HostEvent {
  const char *name;
  // Raises the event; the plug-in's side of it records "event".
  std::function<void(hostsim::Host &, std::vector<std::string> &)> raise;
};

// The host's clock is an event loop: however late the driver is, a plug-in never sees an event
// before a step that was due ahead of it, and never sees a step early.
TEST(HostClock, RunsEveryDueTimeoutInDueOrderBeforeTheNextEventOfAnyKind) {
  const std::vector<HostEvent> events = {
      {"a hooked event",
       [](hostsim::Host &host, std::vector<std::string> &seen) {
         host.gameHandle()->HookEvent(
             "Goal", [&seen](const std::string & /*name*/) { seen.emplace_back("event"); });
         host.raiseEvent("Goal");
       }},
      {"a frame",
       [](hostsim::Host &host, std::vector<std::string> &seen) {
         host.gameHandle()->RegisterDrawable(
             [&seen](const CanvasWrapper & /*canvas*/) { seen.emplace_back("event"); });
         hostsim::NullCanvas canvas({10, 10});
         host.drawFrame(canvas);
       }},
      {"a console line",
       [](hostsim::Host &host, std::vector<std::string> &seen) {
         host.consoleHandle()->registerNotifier(
             "cmd",
             [&seen](const std::vector<std::string> & /*words*/) { seen.emplace_back("event"); },
             "", 0);
         host.enterConsoleLine("cmd");
       }},
  };
  for (const auto &event : events) {
    SCOPED_TRACE(event.name);
    hostsim::Host host;
    std::vector<std::string> order;
    const auto timeout = [&](const std::string &name, float seconds) {
      host.gameHandle()->SetTimeout(
          [&order, name](GameWrapper * /*game*/) { order.push_back(name); }, seconds);
    };
    timeout("3.0", 3.0F);
    timeout("2.0", 2.0F);
    timeout("2.5", 2.5F);
    // At 2.5 s the 2.0 timeout is overdue, the 2.5 one is due exactly now and 3.0 stays pending.
    // No call to runDueTimeouts follows, so raising the event has to run the first two itself.
    host.advanceClock(2 * Second + Second / 2);
    event.raise(host, order);
    EXPECT_EQ(order, (std::vector<std::string>{"2.0", "2.5", "event"}));
    EXPECT_EQ(host.registrations().pendingTimeouts, 1U);
  }
}

TEST_F(Game, MarksEachTimedStepInTheTraceWithWhenItWasDueAndWhenItRan) {
  std::vector<std::string> trace;
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  timeoutNamed("late", 1.5F);
  host.advanceClock(4 * Second);
  host.runDueTimeouts();
  // Set at 0 s with a delay of 1.5, the step is due at 1.500 but runs at the clock's 4.000; the
  // trace keeps both times.
  EXPECT_EQ(trace, (std::vector<std::string>{"GameWrapper::SetTimeout <fn> 1.5",
                                             "# timed step due at 1.500 s runs at 4.000 s"}));
}

TEST_F(Game, RaisesAnEventOnlyToTheHooksOfThatName) {
  std::vector<std::string> seen;
  host.gameHandle()->HookEvent("Goal",
                               [&seen](const std::string &name) { seen.push_back("a " + name); });
  host.gameHandle()->HookEvent("Input",
                               [&seen](const std::string &name) { seen.push_back("b " + name); });
  // A second hook on the same name adds to the first instead of replacing it, and both run in the
  // order of hooking.
  host.gameHandle()->HookEvent("Goal",
                               [&seen](const std::string &name) { seen.push_back("c " + name); });

  host.raiseEvent("Goal");
  EXPECT_EQ(seen, (std::vector<std::string>{"a Goal", "c Goal"}));
  seen.clear();
  host.raiseEvent("Input");
  EXPECT_EQ(seen, std::vector<std::string>{"b Input"});
  seen.clear();
  // Names must match whole: neither a prefix nor a trailing space reaches the Goal hooks.
  host.raiseEvent("Goa");
  host.raiseEvent("Goal ");
  EXPECT_TRUE(seen.empty());
}

TEST_F(Game, DrawsEveryDrawableOnEachFrameOnTheGivenCanvas) {
  int frames = 0;
  host.gameHandle()->RegisterDrawable([&frames](CanvasWrapper canvas) {
    ++frames;
    canvas.SetColor(1, 2, 3, 4);
    canvas.FillBox({5.0F, 6.0F});
    EXPECT_EQ(canvas.GetSize().X, 640);
  });
  hostsim::RecordingCanvas canvas({640, 480});
  host.drawFrame(canvas);
  host.drawFrame(canvas);
  EXPECT_EQ(frames, 2);
  // The size query is recorded along with the two drawing calls, so two frames make 6. Fatal,
  // because the lines below index into the list.
  ASSERT_EQ(canvas.calls().size(), 6U);
  EXPECT_EQ(canvas.calls()[0].op, hostsim::RecordingCanvas::Op::SetColor);
  EXPECT_EQ(canvas.calls()[0].color, (hostsim::Color{1, 2, 3, 4}));
  EXPECT_EQ(canvas.calls()[1].op, hostsim::RecordingCanvas::Op::FillBox);
  EXPECT_EQ(canvas.calls()[1].vector.Y, 6.0F);
  EXPECT_EQ(canvas.calls()[2].op, hostsim::RecordingCanvas::Op::GetSize);
}

TEST_F(Game, LeavesNothingRegisteredAfterTheRegistrationsAreDropped) {
  const auto game = host.gameHandle();
  int calls = 0;
  game->HookEvent("Goal", [&calls](const std::string & /*name*/) { ++calls; });
  game->RegisterDrawable([&calls](const CanvasWrapper & /*canvas*/) { ++calls; });
  game->SetTimeout([&calls](GameWrapper * /*game*/) { ++calls; }, 0.5F);
  host.consoleHandle()->registerNotifier(
      "cmd", [&calls](const std::vector<std::string> & /*w*/) { ++calls; }, "", 0);
  EXPECT_EQ(host.registrations(), (hostsim::Registrations{1, 1, 1, 1}));

  host.dropPluginRegistrations();
  EXPECT_EQ(host.registrations(), hostsim::Registrations{});
  // Every trigger is pulled once more, with the clock at 1 s, past the 0.5 s timeout; the shared
  // counter catches a callback from any of the four.
  host.raiseEvent("Goal");
  hostsim::NullCanvas canvas({10, 10});
  host.drawFrame(canvas);
  host.advanceClock(Second);
  host.runDueTimeouts();
  host.enterConsoleLine("cmd");
  EXPECT_EQ(calls, 0);
}

TEST(HostClock, MovesOnlyForwardAndOnlyWhenTheDriverSaysSoWhenManual) {
  hostsim::Host host;
  EXPECT_EQ(host.now(), 0);
  // A negative step is ignored instead of being stored as a debt: the quarter second that follows
  // reads as exactly a quarter.
  host.advanceClock(-5 * Second);
  EXPECT_EQ(host.now(), 0);
  host.advanceClock(Second / 4);
  EXPECT_EQ(host.now(), Second / 4);
}

TEST(HostClock, FollowsThePlatformClockAndIgnoresTheDriversStepsWhenSteady) {
  hostsim::Host host(hostsim::Host::ClockMode::Steady);
  const hostsim::Nanoseconds before = host.now();
  // Were the hour added, the difference would be at least 3600 s. Equal readings are allowed, as a
  // clock may not tick between them.
  host.advanceClock(3600 * Second);
  const hostsim::Nanoseconds after = host.now();
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, 3600 * Second);
}

struct PlayState {
  const char *name;
  bool inGame;
  bool gameStateValid;
  bool ballValid;
  // Needs both inGame and gameStateValid; the ball's own validity has no bearing on it.
  bool serverLive;
  // Needs a live server as well as ballValid, so a valid ball outside a game still counts as dead.
  bool ballLive;
};

TEST_F(Game, HandsOutTheGameStateAndBallAsTheDriverSetThem) {
  const std::vector<PlayState> cases = {
      {"in a game", true, true, true, true, true},
      {"not in a game", false, true, true, false, false},
      {"no valid game state", true, false, true, false, false},
      {"no valid ball", true, true, false, true, false},
  };
  host.setBallVelocity({1000.0F, -2.0F, 0.5F});
  const auto game = host.gameHandle();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host.setInGame(c.inGame);
    host.setGameStateValid(c.gameStateValid);
    host.setBallValid(c.ballValid);
    EXPECT_EQ(game->IsInGame(), c.inGame);
    const ServerWrapper server = game->GetCurrentGameState();
    EXPECT_EQ(static_cast<bool>(server), c.serverLive);
    // Also called on a server wrapper that tests false, which must hand back a dead ball whose
    // velocity reads as zero.
    const BallWrapper ball = server.GetBall();
    EXPECT_EQ(static_cast<bool>(ball), c.ballLive);
    const Vector velocity = ball.GetVelocity();
    EXPECT_EQ(velocity.X, c.ballLive ? 1000.0F : 0.0F);
    EXPECT_EQ(velocity.Y, c.ballLive ? -2.0F : 0.0F);
    EXPECT_EQ(velocity.Z, c.ballLive ? 0.5F : 0.0F);
  }
}

} // namespace
