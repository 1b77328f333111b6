// The host operations behind `CanvasWrapper`, handed on to the frame's drawing backend.
#include <utility>

#include "HostCore.h"
#include "WrapperCore.h"
#include "WrapperFactory.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"

using hostimpl::coreOf;
using hostimpl::HostCore;
using hostimpl::TraceLine;
using hostimpl::WrapperFactory;

namespace {

// The frame's canvas, when the wrapper was handed out for the frame being drawn; else null.
// A wrapper kept past its frame is a breach the host counts.
hostsim::Canvas *backendOf(const CanvasWrapper &wrapper, std::string_view operation) {
  // The handle carries two things used here: the core that made the wrapper, and an object value
  // that for a canvas is compared with a frame number.
  const auto &handle = WrapperFactory::handleOf(wrapper);
  HostCore *core = handle.core();
  // The null test must come first, since reachable is called on the core. Neither refusal is
  // counted as a canvas breach here.
  if (core == nullptr || !core->reachable(operation)) {
    return nullptr;
  }
  // Both tests are needed. With no frame being drawn there is no canvas at all, while during a
  // later frame there is one, but not this wrapper's: a wrapper from frame 7 used in frame 8 finds
  // a canvas, fails on 7 against 8, and is counted and refused.
  if (core->frameCanvas == nullptr || handle.object() != core->frameNumber) {
    core->breach(hostsim::Breach::CanvasAfterItsFrame, operation);
    return nullptr;
  }
  return core->frameCanvas;
}

} // namespace

// A refused call still has to return something, so the caller gets a value-initialised Vector2 and
// no exception.
Vector2 CanvasWrapper::GetSize() const {
  auto *canvas = backendOf(*this, "CanvasWrapper::GetSize");
  if (canvas == nullptr) {
    return {};
  }
  // The core needs no null test here, because backendOf returns a canvas only for a wrapper that
  // has one. Tracing after that check also means a refused call emits no trace line, which holds
  // for the other operations below too.
  if (HostCore *core = coreOf(*this); core->tracing()) {
    core->emit(TraceLine("CanvasWrapper::GetSize"));
  }
  return canvas->size();
}

void CanvasWrapper::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             std::uint8_t alpha) {
  auto *canvas = backendOf(*this, "CanvasWrapper::SetColor");
  if (canvas == nullptr) {
    return;
  }
  if (HostCore *core = coreOf(*this); core->tracing()) {
    core->emit(TraceLine("CanvasWrapper::SetColor")
                   .integer(red)
                   .integer(green)
                   .integer(blue)
                   .integer(alpha));
  }
  canvas->setColor(hostsim::Color{red, green, blue, alpha});
}

void CanvasWrapper::SetPosition(Vector2F position) {
  auto *canvas = backendOf(*this, "CanvasWrapper::SetPosition");
  if (canvas == nullptr) {
    return;
  }
  if (HostCore *core = coreOf(*this); core->tracing()) {
    core->emit(TraceLine("CanvasWrapper::SetPosition").number(position.X).number(position.Y));
  }
  canvas->setPosition(position);
}

void CanvasWrapper::FillBox(Vector2F size) {
  auto *canvas = backendOf(*this, "CanvasWrapper::FillBox");
  if (canvas == nullptr) {
    return;
  }
  if (HostCore *core = coreOf(*this); core->tracing()) {
    core->emit(TraceLine("CanvasWrapper::FillBox").number(size.X).number(size.Y));
  }
  canvas->fillBox(size);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
  auto *canvas = backendOf(*this, "CanvasWrapper::DrawString");
  if (canvas == nullptr) {
    return;
  }
  if (HostCore *core = coreOf(*this); core->tracing()) {
    // The text is traced before it is drawn, and both uses read the same parameter, so it must not
    // be moved into the trace line.
    core->emit(TraceLine("CanvasWrapper::DrawString").text(text).number(xScale).number(yScale));
  }
  canvas->drawString(text, xScale, yScale);
}
