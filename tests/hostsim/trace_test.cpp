// The host's trace: one line per host operation, the operation qualified by its class and then
// its arguments.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"

namespace {

// Runs operations through the host's console, variable, game and canvas wrappers and compares the
// exact text lines the host hands to its trace sink. The fixture installs a sink that appends to
// `lines`; a test then clears that list, or removes and reinstalls the sink, so that only the
// operations it is about are left to compare. Whole vectors are compared, in order, so a missing,
// extra or swapped line fails as surely as a misspelt one.
class Trace : public ::testing::Test {
protected:
  Trace() {
    // `emplace_back` builds a string from the view, so a kept line does not depend on the host's
    // buffer after the call returns.
    host.setTraceSink([this](std::string_view line) { lines.emplace_back(line); });
  }

  hostsim::Host host;
  std::vector<std::string> lines;
};

// The operation is held as a closure so that the loop can empty `lines` just before running it.
struct TracedCall {
  std::function<void()> call;
  std::string line;
};

TEST_F(Trace, WritesTheConsolesOperationsWithTheirArguments) {
  const auto console = host.consoleHandle();
  const std::vector<TracedCall> cases = {
      {[&] {
         (void)console->registerCvar("velorim_shots", "0", "Shot attempts counter", true, false,
                                     0.0F, false, 0.0F, true);
       },
       R"(CVarManagerWrapper::registerCvar "velorim_shots" "0" "Shot attempts counter" true false 0 false 0 true)"},
      {[&] { (void)console->registerCvar("v", "", "", false, true, 2.5F, true, -0.125F, false); },
       R"(CVarManagerWrapper::registerCvar "v" "" "" false true 2.5 true -0.125 false)"},
      {[&] {
         // A callback has no text to print, so `<fn>` holds its place among the arguments.
         console->registerNotifier(
             "velorim_fullreset", [](const std::vector<std::string> & /*w*/) {}, "Fully resets", 0);
       },
       R"(CVarManagerWrapper::registerNotifier "velorim_fullreset" <fn> "Fully resets" 0)"},
      {[&] { console->executeCommand("writeconfig", false); },
       R"(CVarManagerWrapper::executeCommand "writeconfig" false)"},
      {[&] { console->log("say \"hi\" \\ tab\there\nnext\r"); },
       R"(CVarManagerWrapper::log "say \"hi\" \\ tab\there\nnext\r")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Without this the lines of earlier cases would still be there and the one-element comparison
    // below would fail from the second case on.
    lines.clear();
    c.call();
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }
}

TEST_F(Trace, NamesTheVariableFirstInEveryVariableOperation) {
  // The sink is off while both variables are registered, which keeps the `registerCvar` lines out
  // of the expected list.
  host.setTraceSink({});
  CVarWrapper variable = host.consoleHandle()->registerCvar("velorim_counts", "", "", true, false,
                                                            0.0F, false, 0.0F, true);
  // Must come before the registration it refuses. The wrapper that registration returns still
  // traces under the name asked for.
  host.refuseNextRegistration("velorim_speeds");
  const CVarWrapper refused = host.consoleHandle()->registerCvar("velorim_speeds", "", "", true,
                                                                 false, 0.0F, false, 0.0F, true);
  host.setTraceSink([this](std::string_view line) { lines.emplace_back(line); });

  (void)variable.IsNull();
  (void)variable.getStringValue();
  (void)variable.getIntValue();
  // The name is written bare and the value quoted: `1,"2",` comes out as `"1,\"2\","`.
  variable.setValue("1,\"2\",");
  (void)refused.IsNull();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "CVarWrapper::IsNull velorim_counts",
                       "CVarWrapper::getStringValue velorim_counts",
                       "CVarWrapper::getIntValue velorim_counts",
                       R"(CVarWrapper::setValue velorim_counts "1,\"2\",")",
                       "CVarWrapper::IsNull velorim_speeds",
                   }));
}

TEST_F(Trace, WritesTheGamesOperationsWithFloatsInTheirShortestForm) {
  const auto game = host.gameHandle();
  // Leaves no line: the expected list starts at `HookEvent`.
  host.setInGame(true);
  game->HookEvent(hostsim::VehicleInputEvent, [](const std::string & /*name*/) {});
  game->RegisterDrawable([](const CanvasWrapper & /*canvas*/) {});
  game->SetTimeout([](GameWrapper * /*game*/) {}, 2.5F);
  game->SetTimeout([](GameWrapper * /*game*/) {}, 0.0F);
  // 0.1 has no exact float; nine significant digits would print 0.100000001, while the shortest
  // text that reads back as the same float is 0.1.
  game->SetTimeout([](GameWrapper * /*game*/) {}, 0.1F);
  game->SetTimeout([](GameWrapper * /*game*/) {}, 3.0F);
  (void)game->IsInGame();
  // The truth test on the next line is traced as an operation of its own, under `ActorWrapper` and
  // followed by which actor it was asked of.
  const ServerWrapper server = game->GetCurrentGameState();
  (void)static_cast<bool>(server);
  const BallWrapper ball = server.GetBall();
  (void)static_cast<bool>(ball);
  (void)ball.GetVelocity();
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "GameWrapper::HookEvent \"" + std::string(hostsim::VehicleInputEvent) + "\" <fn>",
                "GameWrapper::RegisterDrawable <fn>",
                "GameWrapper::SetTimeout <fn> 2.5",
                "GameWrapper::SetTimeout <fn> 0",
                "GameWrapper::SetTimeout <fn> 0.1",
                "GameWrapper::SetTimeout <fn> 3",
                "GameWrapper::IsInGame",
                "GameWrapper::GetCurrentGameState",
                "ActorWrapper::operator bool server",
                "ServerWrapper::GetBall",
                "ActorWrapper::operator bool ball",
                "ActorWrapper::GetVelocity ball",
            }));
}

TEST_F(Trace, WritesTheCanvasOperationsOfAFrame) {
  // Registering only stores the callback; its canvas calls are traced when `drawFrame` runs it.
  host.gameHandle()->RegisterDrawable([](CanvasWrapper canvas) {
    (void)canvas.GetSize();
    canvas.SetColor(255, 0, 10, 128);
    canvas.SetPosition({2.5F, 0.0F});
    // A small float is written as a plain decimal: 1e-3 becomes 0.001.
    canvas.FillBox({40.0F, 1e-3F});
    canvas.DrawString("Attempts: \"3\"", 2.0F, 1.5F);
  });
  hostsim::NullCanvas canvas({1920, 1080});
  // Drops the `RegisterDrawable` line, so that the list holds the frame's operations alone.
  lines.clear();
  host.drawFrame(canvas);
  // Arguments are traced, results are not: `GetSize` shows no 1920 or 1080.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "CanvasWrapper::GetSize",
                       "CanvasWrapper::SetColor 255 0 10 128",
                       "CanvasWrapper::SetPosition 2.5 0",
                       "CanvasWrapper::FillBox 40 0.001",
                       R"(CanvasWrapper::DrawString "Attempts: \"3\"" 2 1.5)",
                   }));
}

TEST_F(Trace, ShowsTheDriversNotesAndStopsWhenTheSinkIsCleared) {
  // A note is written after `# ` and without quotes, unlike a logged text.
  host.traceNote("goal at 42 KPH");
  // An empty function removes the sink. Only tracing stops: the text logged next still reaches
  // `consoleLog`.
  host.setTraceSink({});
  host.consoleHandle()->log("not traced");
  host.traceNote("not traced either");
  EXPECT_EQ(lines, std::vector<std::string>{"# goal at 42 KPH"});
  EXPECT_EQ(host.consoleLog(), std::vector<std::string>{"not traced"});
}

} // namespace
