// The host's canvas live in a window: each frame drawn by the cairo renderer and shown, the
// title showing the host's own figures, and the keys a person presses there as session commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RunOutput.h"
#include "SessionScript.h"
#include "hostsim/Host.h"
#include "hostsim/Window.h"

namespace hostsim::cli {

// Whether this build can show the canvas in a window: it needs a window and the renderer.
bool liveViewAvailable();

class LiveView {
public:
  // Opens the window; throws WindowError (or RenderError) with the reason when it cannot.
  explicit LiveView(Vector2 canvasSize);
  LiveView(const LiveView &) = delete;
  LiveView &operator=(const LiveView &) = delete;
  ~LiveView();

  // One frame of `host` on a canvas of `canvasSize`, shown in the window. A canvas the renderer
  // refuses (0x0) leaves the window showing the last frame, and is reported once.
  void showFrame(Host &host, Vector2 canvasSize, RunOutput &output);
  // Something changed that the window has not shown yet: the next look draws a frame.
  void markChanged() { changed_ = true; }
  [[nodiscard]] bool changed() const { return changed_; }
  // The ball's speed, the game's state, the frames shown and any breaches counted.
  void showTitle(const Host &host);

  // Runs the command each key pressed since the last look stands for, each made from the game
  // as the previous one left it (Up is one KPH over the ball's speed now). Escape, or closing
  // the window, closes it and drops the keys after it.
  void runKeys(const Host &host, const std::function<void(const script::ScriptLine &)> &run);
  [[nodiscard]] bool closed() const { return closed_; }
  // The window closed because its display went away, not because the person closed it.
  [[nodiscard]] bool displayLost() const { return displayLost_; }

  [[nodiscard]] std::uint64_t framesShown() const { return frames_; }
  // "N frames while a game was in progress, R a second", once frames were shown in play.
  [[nodiscard]] std::optional<std::string> playSummary() const;

private:
  void draw(Host &host, Vector2 canvasSize);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t frames_ = 0;
  bool changed_ = true;
  bool closed_ = false;
  bool displayLost_ = false;
  bool renderProblemReported_ = false;
  // Frames shown while a game was in progress, and for how long: the window's frame rate.
  std::uint64_t gameFrames_ = 0;
  Nanoseconds gameTime_ = 0;
  std::uint64_t gameIntervals_ = 0;
  std::optional<Nanoseconds> lastGameFrame_;
};

} // namespace hostsim::cli
