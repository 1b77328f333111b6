// A build without a window library: every window is refused with the reason.
#include "hostsim/Window.h"

namespace hostsim {

struct Window::Impl {};

bool windowsAvailable() {
  return false;
}

Window::Window(Vector2 /*canvasSize*/, const std::string & /*title*/) {
  throw WindowError("this build has no window: SDL2 was not found when it was built");
}

Window::~Window() = default;
void Window::setTitle(const std::string & /*title*/) {}
void Window::fitTo(Vector2 /*canvasSize*/) {}
void Window::show(const std::uint8_t * /*pixels*/, std::int32_t /*stride*/, Vector2 /*size*/) {}
void Window::poll(std::vector<WindowInput> & /*inputs*/) {}
Vector2 Window::size() const {
  return {};
}

} // namespace hostsim
