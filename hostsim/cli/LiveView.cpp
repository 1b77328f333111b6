// The live window's frames: the same cairo canvas as the snapshots, reused frame after frame.
#include "LiveView.h"

#include <optional>

#ifdef HOSTSIM_HAVE_CAIRO
#include "hostsim/CairoCanvas.h"
#endif

namespace hostsim::cli {

bool liveViewAvailable() {
#ifdef HOSTSIM_HAVE_CAIRO
  return windowsAvailable();
#else
  return false;
#endif
}

#ifdef HOSTSIM_HAVE_CAIRO

struct LiveView::Impl {
  explicit Impl(Vector2 size) : window(size, "hostsim"), canvasSize(size) {}
  Window window;
  Vector2 canvasSize;
  // Made again only when the canvas changes size.
  std::optional<CairoCanvas> canvas;
  std::string title;
};

LiveView::LiveView(Vector2 canvasSize) : impl_(std::make_unique<Impl>(canvasSize)) {}

void LiveView::draw(Host &host, Vector2 canvasSize) {
  if (!impl_->canvas || canvasSize.X != impl_->canvasSize.X ||
      canvasSize.Y != impl_->canvasSize.Y) {
    if (canvasSize.X != impl_->canvasSize.X || canvasSize.Y != impl_->canvasSize.Y) {
      impl_->window.fitTo(canvasSize);
    }
    impl_->canvasSize = canvasSize;
    impl_->canvas.reset();
    impl_->canvas.emplace(canvasSize);
  } else {
    impl_->canvas->clear();
  }
  host.drawFrame(*impl_->canvas);
  const PixelView pixels = impl_->canvas->pixels();
  impl_->window.show(pixels.data, pixels.stride, pixels.size);
  ++frames_;
}

#else

struct LiveView::Impl {};

LiveView::LiveView(Vector2 /*canvasSize*/) {
  throw WindowError("this build has no window: cairo was not found when it was built");
}

void LiveView::draw(Host & /*host*/, Vector2 /*canvasSize*/) {}

#endif

LiveView::~LiveView() = default;

void LiveView::setTitle(const std::string &title) {
#ifdef HOSTSIM_HAVE_CAIRO
  if (title != impl_->title) {
    impl_->title = title;
    impl_->window.setTitle(title);
  }
#else
  (void)title;
#endif
}

void LiveView::poll(std::vector<WindowInput> &inputs) {
#ifdef HOSTSIM_HAVE_CAIRO
  impl_->window.poll(inputs);
#else
  (void)inputs;
#endif
}

} // namespace hostsim::cli
