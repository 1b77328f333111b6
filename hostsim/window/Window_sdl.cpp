// The window backend on SDL2: a plain window surface, the canvas blitted onto it, on a desktop's
// own video driver only.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "hostsim/Window.h"

namespace hostsim {

namespace {

std::string sdlError(const std::string &what) {
  return what + ": " + SDL_GetError();
}

// The canvas's size, or the largest size of its shape that fits inside `usable`; with `grow`, the
// largest that fits, larger than the canvas too.
Vector2 fitted(Vector2 canvas, const SDL_Rect &usable, bool grow = false) {
  // A canvas of no area (the host draws on one too) still gets a window to show.
  canvas = {std::max(canvas.X, 1), std::max(canvas.Y, 1)};
  if (!grow && canvas.X <= usable.w && canvas.Y <= usable.h) {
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

// The drivers that put a window on a person's desktop. Left to itself, SDL falls back to one
// that shows nothing (offscreen) when no display answers, and the run would go on unseen.
constexpr std::array<const char *, 4> DesktopDrivers = {"x11", "wayland", "windows", "cocoa"};

// Why a desktop driver did not start, in terms of what the user can set: SDL says only that it
// is "not available".
std::string whyNot(std::string_view driver) {
  const auto variable = [](const char *name) -> std::string {
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
  };
  if (driver == "x11") {
    const std::string display = variable("DISPLAY");
    return display.empty() ? "DISPLAY is not set" : "no X server answers on DISPLAY=" + display;
  }
  if (driver == "wayland") {
    if (variable("XDG_RUNTIME_DIR").empty()) {
      return "XDG_RUNTIME_DIR is not set";
    }
    const std::string display = variable("WAYLAND_DISPLAY");
    return "no Wayland compositor answers on " +
           (display.empty() ? std::string("its default socket") : "WAYLAND_DISPLAY=" + display);
  }
  return SDL_GetError();
}

// Starts SDL's video on the first desktop driver that answers, or on the one the user named in
// SDL_VIDEODRIVER; throws WindowError naming each driver's reason.
void startVideo() {
  if (const char *chosen = std::getenv("SDL_VIDEODRIVER"); chosen != nullptr && *chosen != 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw WindowError(
          sdlError(std::string("cannot open a window (SDL_VIDEODRIVER=") + chosen + ")"));
    }
    return;
  }
  std::string reasons;
  for (const char *driver : DesktopDrivers) {
    bool built = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      built = built || std::string_view(SDL_GetVideoDriver(i)) == driver;
    }
    if (!built) {
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      return;
    }
    reasons += std::string(reasons.empty() ? "" : "; ") + driver + ": " + whyNot(driver);
  }
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
    SDL_Quit();
  }
  throw WindowError(
      "no display to open a window on (" +
      (reasons.empty() ? std::string("this SDL has no desktop video driver") : reasons) + ")");
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(HOSTSIM_HAVE_X11)
// Xlib ends the process when the connection to the X server breaks, unless a handler of the
// display's own returns instead; then every later call on the display does nothing, and the
// host can close the session as it would on a hang-up.
void noteLostDisplay(Display * /*display*/, void *lost) {
  *static_cast<bool *>(lost) = true;
}

// Xlib's default report of a broken connection also ends the process; this one leaves the
// report to the host, which names what it saved, and returns so that the display's own handler
// above runs.
int quietIOError(Display * /*display*/) {
  return 0;
}
#endif

} // namespace

bool windowsAvailable() {
  return true;
}

struct Window::Impl {
  SDL_Window *window = nullptr;
  Vector2 size;
  // The display went away under the window (the X server's connection broke).
  bool displayLost = false;
  bool displayLostReported = false;
};

Window::Window(Vector2 canvasSize, const std::string &title) : impl_(std::make_unique<Impl>()) {
  // Signals stay the host's: SDL would otherwise turn Ctrl-C into a quit event of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The frame is copied into the window as it is: no GPU renderer behind the window's surface,
  // which on a machine without one would be a software GL with threads of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  startVideo();
  SDL_Rect usable{0, 0, canvasSize.X, canvasSize.Y};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    usable = {0, 0, canvasSize.X, canvasSize.Y};
  }
  impl_->size = fitted(canvasSize, usable);
  impl_->window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, impl_->size.X,
                       impl_->size.Y, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (impl_->window == nullptr) {
    const std::string message = sdlError("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
      SDL_Quit();
    }
    throw WindowError(message);
  }
#if defined(SDL_VIDEO_DRIVER_X11) && defined(HOSTSIM_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(impl_->window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    XSetIOErrorHandler(quietIOError);
    XSetIOErrorExitHandler(info.info.x11.display, noteLostDisplay, &impl_->displayLost);
  }
#endif
}

Window::~Window() {
  // On a display that went away SDL would wait forever for the server to confirm the window's
  // end; the process is closing, and the system takes back what SDL holds.
  if (impl_->displayLost) {
    return;
  }
  SDL_DestroyWindow(impl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last window gone: SDL itself too, which also drops the D-Bus connection it opened for
  // the video subsystem (quitting the subsystem alone keeps it).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
    SDL_Quit();
  }
}

void Window::setTitle(const std::string &title) {
  if (impl_->displayLost) {
    return;
  }
  SDL_SetWindowTitle(impl_->window, title.c_str());
}

void Window::fitTo(Vector2 canvasSize) {
  if (impl_->displayLost) {
    return;
  }
  SDL_Rect usable{0, 0, canvasSize.X, canvasSize.Y};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(impl_->window), &usable) != 0) {
    usable = {0, 0, canvasSize.X, canvasSize.Y};
  }
  impl_->size = fitted(canvasSize, usable);
  SDL_SetWindowSize(impl_->window, impl_->size.X, impl_->size.Y);
}

void Window::show(const std::uint8_t *pixels, std::int32_t stride, Vector2 size) {
  if (impl_->displayLost) {
    return;
  }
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
    // A window resized by the person keeps the canvas's shape: the frame as large as fits,
    // centred, with black bars where the window's shape differs.
    const Vector2 inside = fitted(size, SDL_Rect{0, 0, target->w, target->h}, true);
    SDL_Rect place{(target->w - inside.X) / 2, (target->h - inside.Y) / 2, inside.X, inside.Y};
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_BlitScaled(frame, nullptr, target, &place);
  }
  SDL_FreeSurface(frame);
  SDL_UpdateWindowSurface(impl_->window);
}

void Window::poll(std::vector<WindowInput> &inputs) {
  if (impl_->displayLost) {
    if (!impl_->displayLostReported) {
      impl_->displayLostReported = true;
      inputs.push_back(WindowInput::DisplayLost);
    }
    return;
  }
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
