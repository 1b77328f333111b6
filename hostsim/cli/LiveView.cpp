// The live window: its frames (the same cairo canvas as the snapshots, reused frame after
// frame), its title and its keys.
#include "LiveView.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <vector>

#include "hostsim/GameEvents.h"
#ifdef HOSTSIM_HAVE_CAIRO
#include "hostsim/CairoCanvas.h"
#endif

namespace hostsim::cli {

namespace {

// The speeds the window's keys move the ball between.
constexpr double MaxWindowKph = 999.0;

// The command a key stands for, with the game as `host` has it now; none for a key that only
// concerns the window.
std::optional<script::ScriptLine> keyCommand(WindowInput input, const Host &host) {
  // The line is built as if it had been typed: `command` carries what to do and `source` the text
  // for it, so the two must stay in step in each case.
  script::ScriptLine line;
  const GameSwitches game = host.game();
  // Rounds the ball's present speed to a whole KPH before adding the change, then clamps. A ball
  // at 87.6 with a change of 1 gives 88 + 1 = 89; 995 with 10 stops at 999, and 4 with -10 stops
  // at 0.
  const auto speed = [&line, &game](double change) {
    const double kph =
        std::clamp(std::round(kphForVelocity(game.ballVelocity)) + change, 0.0, MaxWindowKph);
    line.command.kind = script::CommandKind::Kph;
    line.command.velocity = velocityForKph(kph);
    line.source = "kph " + std::to_string(static_cast<int>(kph));
  };
  switch (input) {
  case WindowInput::Goal:
    line.command.kind = script::CommandKind::Goal;
    line.source = "goal";
    break;
  case WindowInput::Faster:
    speed(1.0);
    break;
  case WindowInput::Slower:
    speed(-1.0);
    break;
  case WindowInput::MuchFaster:
    speed(10.0);
    break;
  case WindowInput::MuchSlower:
    speed(-10.0);
    break;
  case WindowInput::ToggleGame:
    line.command.kind = script::CommandKind::Game;
    line.command.on = !game.inGame;
    line.source = game.inGame ? "game off" : "game on";
    break;
  case WindowInput::Close:
  case WindowInput::Redraw:
  case WindowInput::DisplayLost:
    return std::nullopt;
  }
  return line;
}

} // namespace

bool liveViewAvailable() {
#ifdef HOSTSIM_HAVE_CAIRO
  // The renderer is settled when this is built, but whether a window can open is asked at run
  // time.
  return windowsAvailable();
#else
  return false;
#endif
}

#ifdef HOSTSIM_HAVE_CAIRO

struct LiveView::Impl {
  // The window opens here while `canvas` stays empty, so the first `draw` has to make one.
  explicit Impl(Vector2 size) : window(size, "hostsim"), canvasSize(size) {}
  Window window;
  Vector2 canvasSize;
  // Made again only when the canvas changes size.
  std::optional<CairoCanvas> canvas;
  std::string title;
};

LiveView::LiveView(Vector2 canvasSize) : impl_(std::make_unique<Impl>(canvasSize)) {}

void LiveView::draw(Host &host, Vector2 canvasSize) {
  // An empty canvas means the first frame, or an earlier attempt that threw; both try to make one
  // again.
  if (!impl_->canvas || canvasSize.X != impl_->canvasSize.X ||
      canvasSize.Y != impl_->canvasSize.Y) {
    if (canvasSize.X != impl_->canvasSize.X || canvasSize.Y != impl_->canvasSize.Y) {
      impl_->window.fitTo(canvasSize);
    }
    // Stored before the canvas is made: if that throws, the next frame of the same size retries
    // the canvas without fitting the window again.
    impl_->canvasSize = canvasSize;
    impl_->canvas.reset();
    impl_->canvas.emplace(canvasSize);
  } else {
    impl_->canvas->clear();
  }
  host.drawFrame(*impl_->canvas);
  const PixelView pixels = impl_->canvas->pixels();
  impl_->window.show(pixels.data, pixels.stride, pixels.size);
  // Reached only when nothing above threw, so a refused canvas is not counted as a frame shown.
  ++frames_;
}

#else

struct LiveView::Impl {};

LiveView::LiveView(Vector2 /*canvasSize*/) {
  // Throwing from the constructor means no LiveView ever exists in this build, so the methods that
  // would use `impl_` cannot be reached.
  throw WindowError("this build has no window: cairo was not found when it was built");
}

void LiveView::draw(Host & /*host*/, Vector2 /*canvasSize*/) {}

#endif

// Defined here because `unique_ptr` needs the complete `Impl` to delete it, and the header only
// declares it.
LiveView::~LiveView() = default;

void LiveView::showFrame(Host &host, Vector2 canvasSize, RunOutput &output) {
  const Nanoseconds now = host.now();
  if (host.inGame()) {
    ++gameFrames_;
    // Frames a short gap apart are one stretch of play; a longer gap is time without a game.
    if (lastGameFrame_ && now - *lastGameFrame_ < NanosecondsPerSecond / 10) {
      gameTime_ += now - *lastGameFrame_;
      ++gameIntervals_;
    }
    lastGameFrame_ = now;
  } else {
    // Forgetting the last frame keeps time without a game out of `gameTime_`, even when the game
    // returns within a tenth of a second.
    lastGameFrame_.reset();
  }
  try {
    draw(host, canvasSize);
  } catch (const std::exception &problem) {
    if (!renderProblemReported_) {
      renderProblemReported_ = true;
      output.err() << "hostsim: the window cannot show this canvas: " << problem.what() << "\n";
    }
  }
  // Cleared even when drawing failed. `Pacer::nextDue` treats a set flag as work due now, so
  // leaving it set would make the pacer retry without pause.
  changed_ = false;
}

void LiveView::showTitle(const Host &host) {
  const GameSwitches game = host.game();
  std::string title = "hostsim: ";
  title += game.ballValid ? std::to_string(std::lround(kphForVelocity(game.ballVelocity))) + " KPH"
                          : std::string("no ball");
  title += game.inGame ? ", in game" : ", no game";
  title += game.gameStateValid ? ", server valid" : ", no server";
  title += ", " + std::to_string(frames_) + " frames shown";
  if (const std::int64_t breaches = host.contractBreaches().total(); breaches > 0) {
    title += ", " + std::to_string(breaches) + " contract breach" + (breaches == 1 ? "" : "es");
  }
  title += " (G goal, Up/Down speed, Space game, Esc close)";
#ifdef HOSTSIM_HAVE_CAIRO
  // Set only when it differs, so that a title shown every frame costs nothing.
  if (title != impl_->title) {
    impl_->title = title;
    impl_->window.setTitle(title);
  }
#endif
}

void LiveView::runKeys(const Host &host,
                       const std::function<void(const script::ScriptLine &)> &run) {
  std::vector<WindowInput> inputs;
#ifdef HOSTSIM_HAVE_CAIRO
  impl_->window.poll(inputs);
#endif
  for (const WindowInput input : inputs) {
    if (input == WindowInput::Close || input == WindowInput::DisplayLost) {
      closed_ = true;
      displayLost_ = input == WindowInput::DisplayLost;
      return;
    }
    if (input == WindowInput::Redraw) {
      // Only marks the window, so several redraws in one poll cost a single frame, which the pacer
      // draws afterwards.
      changed_ = true;
    } else if (const auto line = keyCommand(input, host)) {
      run(*line);
    }
  }
}

std::optional<std::string> LiveView::playSummary() const {
  // A single frame has no interval to measure, and this also keeps the division below away from
  // zero.
  if (gameIntervals_ == 0 || gameTime_ <= 0) {
    return std::nullopt;
  }
  // The rate comes from intervals, not frames: three frames 20 ms apart make 2 intervals over 40
  // ms, which is 50 a second.
  return std::to_string(gameFrames_) + " frames while a game was in progress, " +
         std::to_string(std::lround(static_cast<double>(gameIntervals_) * NanosecondsPerSecond /
                                    static_cast<double>(gameTime_))) +
         " a second";
}

} // namespace hostsim::cli
