// The host's count of the wrappers a plug-in holds, by class, and what copying, moving and
// destroying them does to it.
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Host.h"

namespace {

using hostsim::LiveWrappers;
using hostsim::WrapperKind;

// The host's count, kind by kind.
constexpr LiveWrappers held(std::int64_t cvars, std::int64_t consoles, std::int64_t games,
                            std::int64_t actors) {
  // All four counts share a type, so callers depend on the order: held(1, 2, 2, 0) is one
  // variable, two consoles, two games and no actor.
  return LiveWrappers::of({{WrapperKind::CVar, cvars},
                           {WrapperKind::Console, consoles},
                           {WrapperKind::Game, games},
                           {WrapperKind::Actor, actors}});
}

// The host keeps one console and one game wrapper of its own.
constexpr LiveWrappers HostsOwn = held(0, 1, 1, 0);

TEST(LiveWrappers, StartAtTheHostsOwnConsoleAndGame) {
  const hostsim::Host host;
  EXPECT_EQ(host.liveWrappers(), HostsOwn);
}

TEST(LiveWrappers, CountEveryCopyAndFallBackWithEveryDestruction) {
  hostsim::Host host;
  {
    const CVarWrapper variable =
        host.consoleHandle()->registerCvar("a", "", "", true, false, 0.0F, false, 0.0F, true);
    // Dereferencing the shared handle copies the wrapper itself, not the pointer, so the consoles
    // and games each rise from the host's 1 to 2.
    const CVarManagerWrapper console(*host.consoleHandle());
    const GameWrapper game(*host.gameHandle());
    EXPECT_EQ(host.liveWrappers(), held(1, 2, 2, 0));
    {
      const CVarWrapper copy(variable); // NOLINT(performance-unnecessary-copy-initialization)
      CVarWrapper assigned;
      assigned = variable;
      const ServerWrapper server = game.GetCurrentGameState();
      const BallWrapper ball = server.GetBall();
      // The names variable, copy and assigned make three; the server and the ball both count as
      // actors, which makes two.
      EXPECT_EQ(host.liveWrappers(), held(3, 2, 2, 2));
    }
    EXPECT_EQ(host.liveWrappers(), held(1, 2, 2, 0));
  }
  EXPECT_EQ(host.liveWrappers(), HostsOwn);
}

TEST(LiveWrappers, DoNotCountAMoveAsASecondWrapper) {
  hostsim::Host host;
  CVarWrapper variable =
      host.consoleHandle()->registerCvar("a", "", "", true, false, 0.0F, false, 0.0F, true);
  CVarWrapper moved(std::move(variable));
  EXPECT_EQ(host.liveWrappers()[WrapperKind::CVar], 1);
  CVarWrapper target =
      host.consoleHandle()->registerCvar("b", "", "", true, false, 0.0F, false, 0.0F, true);
  EXPECT_EQ(host.liveWrappers()[WrapperKind::CVar], 2);
  // The target gives up the wrapper for b that it held and the source stops counting, so the total
  // drops from 2 to 1 although all three objects are still in scope.
  target = std::move(moved);
  EXPECT_EQ(host.liveWrappers()[WrapperKind::CVar], 1);
  EXPECT_FALSE(target.IsNull());
  EXPECT_EQ(target.getStringValue(), "");
}

TEST(LiveWrappers, CountACanvasOnlyWhileADrawableHoldsIt) {
  hostsim::Host host;
  LiveWrappers during;
  std::unique_ptr<CanvasWrapper> kept;
  host.gameHandle()->RegisterDrawable([&](const CanvasWrapper &canvas) {
    // Taken before the copy on the next line, so it counts only the wrapper passed in; after the
    // frame that one is gone and the kept copy alone still makes 1.
    during = host.liveWrappers();
    kept = std::make_unique<CanvasWrapper>(canvas);
  });
  hostsim::NullCanvas canvas({4, 4});
  host.drawFrame(canvas);
  EXPECT_EQ(during[WrapperKind::Canvas], 1);
  EXPECT_EQ(host.liveWrappers()[WrapperKind::Canvas], 1);
  kept.reset();
  EXPECT_EQ(host.liveWrappers(), HostsOwn);
}

TEST(LiveWrappers, LetACanvasKeptPastItsFrameDrawNothing) {
  hostsim::Host host;
  std::unique_ptr<CanvasWrapper> kept;
  host.gameHandle()->RegisterDrawable(
      [&kept](const CanvasWrapper &canvas) { kept = std::make_unique<CanvasWrapper>(canvas); });
  {
    hostsim::RecordingCanvas frame({640, 480});
    host.drawFrame(frame);
    // The frame's canvas still exists here, yet the wrapper was cut off by the time drawFrame
    // returned: its calls are not recorded and the size reads 0.
    kept->SetColor(1, 2, 3, 4);
    kept->FillBox({1.0F, 1.0F});
    EXPECT_EQ(kept->GetSize().X, 0);
    EXPECT_TRUE(frame.calls().empty());
  }
  // The frame's canvas is gone now; the kept wrapper still must not reach it.
  kept->DrawString("late", 1.0F, 1.0F);
  hostsim::RecordingCanvas next({320, 200});
  // Without this the drawable would run again and replace kept with a wrapper for the next canvas.
  host.dropPluginRegistrations();
  host.drawFrame(next);
  EXPECT_TRUE(next.calls().empty());
}

TEST(LiveWrappers, SelfAssignmentKeepsTheCount) {
  hostsim::Host host;
  CVarWrapper variable =
      host.consoleHandle()->registerCvar("a", "7", "", true, false, 0.0F, false, 0.0F, true);
  CVarWrapper &alias = variable;
  variable = alias;
  EXPECT_EQ(host.liveWrappers()[WrapperKind::CVar], 1);
  // Moving a wrapper onto itself must not lose what it holds: the count stays 1 and the value 7 is
  // still readable.
  variable = std::move(alias);
  EXPECT_EQ(host.liveWrappers()[WrapperKind::CVar], 1);
  EXPECT_EQ(variable.getIntValue(), 7);
}

} // namespace
