// The host's canvas live in a window: each frame drawn by the cairo renderer and shown, and the
// keys a person presses there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // One frame of `host` on a canvas of `canvasSize`, shown in the window.
  void draw(Host &host, Vector2 canvasSize);
  // Changes the title only when it differs, so that a title set every frame costs nothing.
  void setTitle(const std::string &title);
  void poll(std::vector<WindowInput> &inputs);
  [[nodiscard]] std::uint64_t framesShown() const { return frames_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t frames_ = 0;
};

} // namespace hostsim::cli
