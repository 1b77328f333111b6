// The host's time in real time: what is due runs when it is due (timed steps; while a game is
// in progress, vehicle input 120 times a second and a frame 60 times; with a window, its keys,
// redraws and title), and in between the run waits, for the next due time or for input. `play`
// and `idle` wait here themselves; the console waits at its prompt until `nextDue`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "SessionScript.h"
#include "hostsim/Host.h"

namespace hostsim::cli {

class LiveView;

class Pacer {
public:
  // `frame` draws one frame of the game where the run shows it; `dispatch` runs a command the
  // window's keys stand for.
  Pacer(Host &host, std::function<void()> frame,
        std::function<void(const script::ScriptLine &)> dispatch);

  // The window whose keys, redraws and title the pacer looks after; none without one.
  void showIn(LiveView *view) { view_ = view; }
  // Between commands, as at a console: the game's vehicle input and frames run while a game is
  // in progress, as they do inside `play`.
  void setLive(bool live) { live_ = live; }

  // The host time of the next work that is due (a timed step; with a game running, its next
  // vehicle input or frame; with a window, its next look at the keys); none when only a
  // command can start anything.
  [[nodiscard]] std::optional<Nanoseconds> nextDue() const;
  // Does the work that is due now: timed steps, the window's keys, the game's input and frame,
  // the window's redraw and title.
  void runDue();
  // `play` (`playing`: the game's input and frames run while a game is in progress) or `idle`
  // for `seconds`, ending early at a close request or when the window is closed.
  void pass(double seconds, bool playing);

private:
  // Whether the game's input and frames run now.
  [[nodiscard]] bool gameRuns() const;
  // Sleeps until `deadline`, ending early at a close request or the window's close.
  void waitUntil(Nanoseconds deadline) const;

  Host &host_;
  std::function<void()> frame_;
  std::function<void(const script::ScriptLine &)> dispatch_;
  LiveView *view_ = nullptr;
  bool live_ = false;
  // Inside `play` or `idle`: whether it plays.
  std::optional<bool> playing_;
  // The game's input and frames, counted from when the game came on, so that none drifts.
  bool gameRan_ = false;
  Nanoseconds gameStart_ = 0;
  std::int64_t nextTick_ = 1;
  std::int64_t nextFrame_ = 1;
};

} // namespace hostsim::cli
