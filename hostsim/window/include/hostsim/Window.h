// A window on the desktop that shows the host's canvas as the game would, and turns a person's
// keys into what they ask of the game.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/WrapperStructs.h"

namespace hostsim {

// What a person asked for at the window.
enum class WindowInput : std::uint8_t {
  Goal,       // G
  Faster,     // Up or Right: the ball 1 KPH faster
  Slower,     // Down or Left: 1 KPH slower
  MuchFaster, // Page Up: 10 KPH faster
  MuchSlower, // Page Down: 10 KPH slower
  ToggleGame, // Space: a game in progress, or none
  Close,      // Escape, or the window's close button
  Redraw,     // the desktop lost what the window showed
  // The display itself went away (its server ended, or dropped the connection): the window is
  // gone and none can be shown again.
  DisplayLost,
};

// The window cannot be opened (no display, no video driver): the message says why.
class WindowError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Whether this build can open windows at all.
bool windowsAvailable();

class Window {
public:
  // Opens a window for a canvas of `canvasSize`: that many pixels, or scaled down to fit the
  // screen when the canvas is larger. Throws WindowError.
  Window(Vector2 canvasSize, const std::string &title);
  Window(const Window &) = delete;
  Window &operator=(const Window &) = delete;
  ~Window();

  void setTitle(const std::string &title);
  // Fits the window to a new canvas size, as the constructor does.
  void fitTo(Vector2 canvasSize);
  // Shows one frame: rows of 32-bit native-endian words 0x00RRGGBB, `stride` bytes apart,
  // scaled to the window.
  void show(const std::uint8_t *pixels, std::int32_t stride, Vector2 size);
  // Appends what the person asked for since the last call, oldest first. Never waits.
  void poll(std::vector<WindowInput> &inputs);
  // The window's inside, in pixels.
  [[nodiscard]] Vector2 size() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace hostsim
