// One way the host's time passes, for `play`, `idle` and the console alike.
#include "Pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "LiveView.h"
#include "hostsim/GameEvents.h"
#include "hostsim/platform/Interruption.h"

namespace hostsim::cli {

namespace {

// While a game is in progress: vehicle input 120 times a second, a frame 60 times.
constexpr std::int64_t TicksPerSecond = 120;
constexpr std::int64_t FramesPerSecond = 60;
// How often a window's keys are looked at while nothing else is due.
constexpr Nanoseconds WindowLookInterval = NanosecondsPerSecond / 100;
// The longest a wait goes without looking for a close request.
constexpr Nanoseconds MaxUnwatchedWait = NanosecondsPerSecond / 20;

Nanoseconds toNanoseconds(double seconds) {
  return static_cast<Nanoseconds>(
      std::llround(seconds * static_cast<double>(NanosecondsPerSecond)));
}

// The time of the `index`th of `perSecond` evenly spaced events after `start`, without drift.
Nanoseconds eventTime(Nanoseconds start, std::int64_t index, std::int64_t perSecond) {
  return start + index * NanosecondsPerSecond / perSecond;
}

} // namespace

Pacer::Pacer(Host &host, std::function<void()> frame,
             std::function<void(const script::ScriptLine &)> dispatch)
    : host_(host), frame_(std::move(frame)), dispatch_(std::move(dispatch)) {}

bool Pacer::gameRuns() const {
  // Between commands the game runs live only where a person watches it, in the window.
  const bool runs = playing_ ? *playing_ : live_ && view_ != nullptr;
  return runs && host_.inGame();
}

std::optional<Nanoseconds> Pacer::nextDue() const {
  std::optional<Nanoseconds> due = host_.nextTimeoutDue();
  const auto earlier = [&due](Nanoseconds time) {
    if (!due || time < *due) {
      due = time;
    }
  };
  const Nanoseconds now = host_.now();
  if (gameRuns()) {
    if (!gameRan_) {
      // The game just came on: its input and frames start now.
      earlier(now);
    } else {
      earlier(eventTime(gameStart_, nextTick_, TicksPerSecond));
      earlier(eventTime(gameStart_, nextFrame_, FramesPerSecond));
    }
  }
  if (view_ != nullptr && !view_->closed()) {
    earlier(now + WindowLookInterval);
    if (view_->changed()) {
      earlier(now);
    }
  }
  return due;
}

void Pacer::runDue() {
  if (host_.runDueTimeouts() > 0 && view_ != nullptr) {
    view_->markChanged();
  }
  if (view_ != nullptr) {
    view_->runKeys(host_, dispatch_);
    if (view_->closed()) {
      return;
    }
  }
  const bool game = gameRuns();
  const Nanoseconds now = host_.now();
  if (game && !gameRan_) {
    gameStart_ = now;
    nextTick_ = 1;
    nextFrame_ = 1;
  }
  gameRan_ = game;
  if (game && now >= eventTime(gameStart_, nextTick_, TicksPerSecond)) {
    raiseVehicleInput(host_);
    // A host that fell behind skips the inputs it missed rather than bursting them.
    while (eventTime(gameStart_, nextTick_, TicksPerSecond) <= now) {
      ++nextTick_;
    }
  }
  if (game && now >= eventTime(gameStart_, nextFrame_, FramesPerSecond)) {
    frame_();
    while (eventTime(gameStart_, nextFrame_, FramesPerSecond) <= now) {
      ++nextFrame_;
    }
  } else if (view_ != nullptr && view_->changed()) {
    // A key's goal, a command or a timed step shows at once, not at the next frame.
    frame_();
  }
  if (view_ != nullptr) {
    view_->showTitle(host_);
  }
}

void Pacer::pass(double seconds, bool playing) {
  const Nanoseconds start = host_.now();
  const Nanoseconds end = start + toNanoseconds(seconds);
  playing_ = playing;
  // A game already on plays from the span's start.
  gameRan_ = gameRuns();
  gameStart_ = start;
  nextTick_ = 1;
  nextFrame_ = 1;
  // Between two host events is where a close request stops the session.
  while (platform::interruption() == 0) {
    Nanoseconds next = end;
    if (const auto due = nextDue(); due && *due < next) {
      next = *due;
    }
    waitUntil(next);
    if (platform::interruption() != 0 || (view_ != nullptr && view_->closed())) {
      break;
    }
    const Nanoseconds now = host_.now();
    runDue();
    if (now >= end || (view_ != nullptr && view_->closed())) {
      break;
    }
  }
  playing_.reset();
  // Between commands a game starts its own count again.
  gameRan_ = false;
}

void Pacer::waitUntil(Nanoseconds deadline) const {
  // A sleep does not end at a signal, so a long wait is cut up to look for close requests.
  while (platform::interruption() == 0) {
    const Nanoseconds left = deadline - host_.now();
    if (left <= 0) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(
        std::min(left, view_ != nullptr ? WindowLookInterval : MaxUnwatchedWait)));
  }
}

} // namespace hostsim::cli
