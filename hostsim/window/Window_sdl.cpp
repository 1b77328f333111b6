// The window backend on SDL2: a plain window surface, the canvas blitted onto it.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "hostsim/Window.h"

namespace hostsim {

namespace {

std::string sdlError(const std::string &what) {
  return what + ": " + SDL_GetError();
}

// The canvas's size, or the largest size of its shape that fits inside `usable`.
Vector2 fitted(Vector2 canvas, const SDL_Rect &usable) {
  // A canvas of no area (the host draws on one too) still gets a window to show.
  canvas = {std::max(canvas.X, 1), std::max(canvas.Y, 1)};
  if (canvas.X <= usable.w && canvas.Y <= usable.h) {
    return canvas;
  }
  const double scale =
      std::min(static_cast<double>(usable.w) / canvas.X, static_cast<double>(usable.h) / canvas.Y);
  return {std::max(1, static_cast<int>(std::floor(canvas.X * scale))),
          std::max(1, static_cast<int>(std::floor(canvas.Y * scale)))};
}

std::optional<WindowInput> inputForKey(SDL_Keycode key) {
  switch (key) {
  case SDLK_g:
    return WindowInput::Goal;
  case SDLK_UP:
  case SDLK_RIGHT:
    return WindowInput::Faster;
  case SDLK_DOWN:
  case SDLK_LEFT:
    return WindowInput::Slower;
  case SDLK_PAGEUP:
    return WindowInput::MuchFaster;
  case SDLK_PAGEDOWN:
    return WindowInput::MuchSlower;
  case SDLK_SPACE:
    return WindowInput::ToggleGame;
  case SDLK_ESCAPE:
    return WindowInput::Close;
  default:
    return std::nullopt;
  }
}

} // namespace

bool windowsAvailable() {
  return true;
}

struct Window::Impl {
  SDL_Window *window = nullptr;
  Vector2 size;
};

Window::Window(Vector2 canvasSize, const std::string &title) : impl_(std::make_unique<Impl>()) {
  // Signals stay the host's: SDL would otherwise turn Ctrl-C into a quit event of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The frame is copied into the window as it is: no GPU renderer behind the window's surface,
  // which on a machine without one would be a software GL with threads of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw WindowError(sdlError("cannot open a window"));
  }
  SDL_Rect usable{0, 0, canvasSize.X, canvasSize.Y};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    usable = {0, 0, canvasSize.X, canvasSize.Y};
  }
  impl_->size = fitted(canvasSize, usable);
  impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   impl_->size.X, impl_->size.Y, SDL_WINDOW_SHOWN);
  if (impl_->window == nullptr) {
    const std::string message = sdlError("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
      SDL_Quit();
    }
    throw WindowError(message);
  }
}

Window::~Window() {
  SDL_DestroyWindow(impl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last window gone: SDL itself too, which also drops the D-Bus connection it opened for
  // the video subsystem (quitting the subsystem alone keeps it).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
    SDL_Quit();
  }
}

void Window::setTitle(const std::string &title) {
  SDL_SetWindowTitle(impl_->window, title.c_str());
}

void Window::fitTo(Vector2 canvasSize) {
  SDL_Rect usable{0, 0, canvasSize.X, canvasSize.Y};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(impl_->window), &usable) != 0) {
    usable = {0, 0, canvasSize.X, canvasSize.Y};
  }
  impl_->size = fitted(canvasSize, usable);
  SDL_SetWindowSize(impl_->window, impl_->size.X, impl_->size.Y);
}

void Window::show(const std::uint8_t *pixels, std::int32_t stride, Vector2 size) {
  // The window's surface changes with its size; SDL hands out the current one.
  SDL_Surface *target = SDL_GetWindowSurface(impl_->window);
  if (target == nullptr || pixels == nullptr || size.X < 1 || size.Y < 1) {
    return;
  }
  // SDL only reads the frame; its interface takes the pointer as writable all the same.
  SDL_Surface *frame = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t *>(pixels), size.X, size.Y, 32, stride, SDL_PIXELFORMAT_RGB888);
  if (frame == nullptr) {
    return;
  }
  SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
  if (size.X == target->w && size.Y == target->h) {
    SDL_BlitSurface(frame, nullptr, target, nullptr);
  } else {
    SDL_BlitScaled(frame, nullptr, target, nullptr);
  }
  SDL_FreeSurface(frame);
  SDL_UpdateWindowSurface(impl_->window);
}

void Window::poll(std::vector<WindowInput> &inputs) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
    case SDL_QUIT:
      inputs.push_back(WindowInput::Close);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        inputs.push_back(WindowInput::Close);
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        inputs.push_back(WindowInput::Redraw);
      }
      break;
    case SDL_KEYDOWN:
      // A held speed key keeps changing the speed; a held G is still one goal.
      if (const auto input = inputForKey(event.key.keysym.sym);
          input && (event.key.repeat == 0 || *input == WindowInput::Faster ||
                    *input == WindowInput::Slower || *input == WindowInput::MuchFaster ||
                    *input == WindowInput::MuchSlower)) {
        inputs.push_back(*input);
      }
      break;
    default:
      break;
    }
  }
}

Vector2 Window::size() const {
  return impl_->size;
}

} // namespace hostsim
