// The host operations behind `GameWrapper`, `ActorWrapper` and `ServerWrapper`.
#include <algorithm>
#include <cmath>
#include <utility>

#include "HostCore.h"
#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/ServerWrapper.h"

using hostimpl::ActorKind;
using hostimpl::HostCore;
using hostimpl::TraceLine;
using hostimpl::WrapperKind;

namespace {

bool reachable(const HostCore *core) {
  return core != nullptr && core->attached;
}

std::string_view actorName(std::uint32_t kind) {
  switch (static_cast<ActorKind>(kind)) {
  case ActorKind::GameState:
    return "server";
  case ActorKind::Ball:
    return "ball";
  }
  return "actor";
}

} // namespace

// ---- GameWrapper

GameWrapper::GameWrapper(HostCore *core) noexcept : core_(core) {
  if (core_ != nullptr) {
    core_->retain(WrapperKind::Game);
  }
}

GameWrapper::GameWrapper(const GameWrapper &other) noexcept : GameWrapper(other.core_) {}

GameWrapper::GameWrapper(GameWrapper &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)) {}

GameWrapper &GameWrapper::operator=(const GameWrapper &other) noexcept {
  if (this != &other) {
    GameWrapper copy(other);
    std::swap(core_, copy.core_);
  }
  return *this;
}

GameWrapper &GameWrapper::operator=(GameWrapper &&other) noexcept {
  if (this != &other) {
    GameWrapper taken(std::move(other));
    std::swap(core_, taken.core_);
  }
  return *this;
}

GameWrapper::~GameWrapper() {
  if (core_ != nullptr) {
    core_->release(WrapperKind::Game);
  }
}

void GameWrapper::HookEvent(std::string eventName, EventHandler handler) {
  if (!reachable(core_)) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("GameWrapper::HookEvent").text(eventName).callable());
  }
  core_->hooks.push_back(std::make_shared<const hostimpl::Hook>(
      hostimpl::Hook{std::move(eventName), std::move(handler)}));
}

void GameWrapper::RegisterDrawable(DrawableHandler handler) {
  if (!reachable(core_)) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("GameWrapper::RegisterDrawable").callable());
  }
  core_->drawables.push_back(std::make_shared<const DrawableHandler>(std::move(handler)));
}

void GameWrapper::SetTimeout(TimeoutHandler handler, float seconds) {
  if (!reachable(core_)) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("GameWrapper::SetTimeout").callable().number(seconds));
  }
  // A delay that is no number, or negative, is due at once; a huge one never comes due.
  const double delay = seconds > 0.0F ? static_cast<double>(seconds) : 0.0;
  const double maxDelay = 1.0e9; // seconds: over 30 years
  const hostsim::Nanoseconds step = std::llround(std::min(delay, maxDelay) * 1.0e9);
  core_->timeouts.push_back(
      hostimpl::Timeout{core_->now() + step, core_->nextTimeoutOrder++, std::move(handler)});
}

bool GameWrapper::IsInGame() const {
  if (!reachable(core_)) {
    return false;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("GameWrapper::IsInGame"));
  }
  return core_->inGame;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
  if (!reachable(core_)) {
    return {nullptr, static_cast<std::uint32_t>(ActorKind::GameState), false};
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("GameWrapper::GetCurrentGameState"));
  }
  return {core_, static_cast<std::uint32_t>(ActorKind::GameState),
          core_->inGame && core_->gameStateValid};
}

// ---- ActorWrapper

ActorWrapper::ActorWrapper(HostCore *core, std::uint32_t kind, bool live) noexcept
    : core_(core), kind_(kind), live_(live) {
  if (core_ != nullptr) {
    core_->retain(WrapperKind::Actor);
  }
}

ActorWrapper::ActorWrapper(const ActorWrapper &other) noexcept
    : ActorWrapper(other.core_, other.kind_, other.live_) {}

ActorWrapper::ActorWrapper(ActorWrapper &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)), kind_(other.kind_),
      live_(std::exchange(other.live_, false)) {}

ActorWrapper &ActorWrapper::operator=(const ActorWrapper &other) noexcept {
  if (this != &other) {
    ActorWrapper copy(other);
    std::swap(core_, copy.core_);
    std::swap(kind_, copy.kind_);
    std::swap(live_, copy.live_);
  }
  return *this;
}

ActorWrapper &ActorWrapper::operator=(ActorWrapper &&other) noexcept {
  if (this != &other) {
    ActorWrapper taken(std::move(other));
    std::swap(core_, taken.core_);
    std::swap(kind_, taken.kind_);
    std::swap(live_, taken.live_);
  }
  return *this;
}

ActorWrapper::~ActorWrapper() {
  if (core_ != nullptr) {
    core_->release(WrapperKind::Actor);
  }
}

ActorWrapper::operator bool() const {
  if (!reachable(core_)) {
    return false;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("ActorWrapper::operator bool").word(actorName(kind_)));
  }
  return live_;
}

Vector ActorWrapper::GetVelocity() const {
  if (!reachable(core_)) {
    return {};
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("ActorWrapper::GetVelocity").word(actorName(kind_)));
  }
  if (!live_ || static_cast<ActorKind>(kind_) != ActorKind::Ball) {
    return {};
  }
  return core_->ballVelocity;
}

// ---- ServerWrapper

BallWrapper ServerWrapper::GetBall() const {
  if (!reachable(core())) {
    return {nullptr, static_cast<std::uint32_t>(ActorKind::Ball), false};
  }
  if (core()->tracing()) {
    core()->emit(TraceLine("ServerWrapper::GetBall"));
  }
  return {core(), static_cast<std::uint32_t>(ActorKind::Ball), live() && core()->ballValid};
}
