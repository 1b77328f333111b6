// The host operations behind `CanvasWrapper`, handed on to the frame's drawing backend.
#include <utility>

#include "HostCore.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"

using hostimpl::CanvasTarget;
using hostimpl::HostCore;
using hostimpl::TraceLine;
using hostimpl::WrapperKind;

namespace {

hostsim::Canvas *backendOf(const HostCore *core, const CanvasTarget *target) {
  if (core == nullptr || !core->attached || target == nullptr) {
    return nullptr;
  }
  return target->canvas;
}

} // namespace

CanvasWrapper::CanvasWrapper(HostCore *core, CanvasTarget *target) noexcept
    : core_(core), target_(target) {
  if (core_ != nullptr) {
    core_->retain(WrapperKind::Canvas);
  }
}

CanvasWrapper::CanvasWrapper(const CanvasWrapper &other) noexcept
    : CanvasWrapper(other.core_, other.target_) {}

CanvasWrapper::CanvasWrapper(CanvasWrapper &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)), target_(std::exchange(other.target_, nullptr)) {}

CanvasWrapper &CanvasWrapper::operator=(const CanvasWrapper &other) noexcept {
  if (this != &other) {
    CanvasWrapper copy(other);
    std::swap(core_, copy.core_);
    std::swap(target_, copy.target_);
  }
  return *this;
}

CanvasWrapper &CanvasWrapper::operator=(CanvasWrapper &&other) noexcept {
  if (this != &other) {
    CanvasWrapper taken(std::move(other));
    std::swap(core_, taken.core_);
    std::swap(target_, taken.target_);
  }
  return *this;
}

CanvasWrapper::~CanvasWrapper() {
  if (core_ != nullptr) {
    core_->release(WrapperKind::Canvas);
  }
}

Vector2 CanvasWrapper::GetSize() const {
  auto *canvas = backendOf(core_, target_);
  if (canvas == nullptr) {
    return {};
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CanvasWrapper::GetSize"));
  }
  return canvas->size();
}

void CanvasWrapper::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             std::uint8_t alpha) {
  auto *canvas = backendOf(core_, target_);
  if (canvas == nullptr) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CanvasWrapper::SetColor")
                    .integer(red)
                    .integer(green)
                    .integer(blue)
                    .integer(alpha));
  }
  canvas->setColor(hostsim::Color{red, green, blue, alpha});
}

void CanvasWrapper::SetPosition(Vector2F position) {
  auto *canvas = backendOf(core_, target_);
  if (canvas == nullptr) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CanvasWrapper::SetPosition").number(position.X).number(position.Y));
  }
  canvas->setPosition(position);
}

void CanvasWrapper::FillBox(Vector2F size) {
  auto *canvas = backendOf(core_, target_);
  if (canvas == nullptr) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CanvasWrapper::FillBox").number(size.X).number(size.Y));
  }
  canvas->fillBox(size);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
  auto *canvas = backendOf(core_, target_);
  if (canvas == nullptr) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CanvasWrapper::DrawString").text(text).number(xScale).number(yScale));
  }
  canvas->drawString(text, xScale, yScale);
}
