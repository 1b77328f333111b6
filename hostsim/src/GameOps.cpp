// The host operations behind `GameWrapper`, `ActorWrapper` and `ServerWrapper`.
#include <algorithm>
#include <cmath>
#include <utility>

#include "HostCore.h"
#include "WrapperCore.h"
#include "WrapperFactory.h"
#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/ServerWrapper.h"

using hostimpl::ActorKind;
using hostimpl::coreOf;
using hostimpl::HostCore;
using hostimpl::TraceLine;
using hostimpl::WrapperFactory;
using hostimpl::WrapperKind;

namespace {

// A wrapper used after its host is gone, or while the host runs none of the plug-in's
// callbacks, is a breach the host counts.
bool admits(HostCore *core, std::string_view operation) {
  return core != nullptr && core->admits(operation);
}

// Where a game object's handle keeps the number of the call that got it.
constexpr unsigned CallShift = 16;

ActorKind kindOf(const ActorWrapper &wrapper) {
  return static_cast<ActorKind>(WrapperFactory::handleOf(wrapper).object() & 0xFFU);
}

bool liveOf(const ActorWrapper &wrapper) {
  return (WrapperFactory::handleOf(wrapper).object() & hostimpl::ActorLiveBit) != 0;
}

// The game objects got in the call running now carry its number.
template <typename Actor> Actor actorFor(HostCore *core, ActorKind kind, bool live) {
  const std::uint64_t call = core != nullptr ? core->currentCall() : 0;
  return WrapperFactory::make<Actor>(core, WrapperKind::Actor,
                                     static_cast<std::uint64_t>(kind) |
                                         (live ? hostimpl::ActorLiveBit : 0U) |
                                         (call << CallShift));
}

// The core, when the game object may be used now: in the call that got it (or beneath it). One
// kept past that call is a breach and refers to nothing: the object it stood for may be gone, or
// another in its place. One the driver got outside every call is the driver's own.
HostCore *usable(const ActorWrapper &wrapper, std::string_view operation) {
  const auto &handle = WrapperFactory::handleOf(wrapper);
  HostCore *const core = handle.core();
  if (core == nullptr || !core->reachable(operation)) {
    return nullptr;
  }
  const std::uint64_t call = handle.object() >> CallShift;
  if (call != 0 && !core->callRunning(call)) {
    core->breach(hostsim::Breach::GameObjectAfterItsCall, operation);
    return nullptr;
  }
  return core->admits(operation) ? core : nullptr;
}

std::string_view actorName(ActorKind kind) {
  switch (kind) {
  case ActorKind::GameState:
    return "server";
  case ActorKind::Ball:
    return "ball";
  }
  return "actor";
}

} // namespace

// ---- GameWrapper

void GameWrapper::HookEvent(std::string eventName, EventHandler handler) {
  HostCore *const core = coreOf(*this);
  if (!admits(core, "GameWrapper::HookEvent")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::HookEvent").text(eventName).callable());
  }
  // Kept for the end of a run, which names the hooks of events this host never raises.
  if (!core->everHooked.contains(eventName)) {
    core->everHooked.insert(eventName);
  }
  core->hooks.push_back(std::make_shared<const hostimpl::Hook>(
      hostimpl::Hook{std::move(eventName), std::move(handler)}));
}

void GameWrapper::RegisterDrawable(DrawableHandler handler) {
  HostCore *const core = coreOf(*this);
  if (!admits(core, "GameWrapper::RegisterDrawable")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::RegisterDrawable").callable());
  }
  core->drawables.push_back(std::make_shared<const DrawableHandler>(std::move(handler)));
}

void GameWrapper::SetTimeout(TimeoutHandler handler, float seconds) {
  HostCore *const core = coreOf(*this);
  if (!admits(core, "GameWrapper::SetTimeout")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::SetTimeout").callable().number(seconds));
  }
  // From inside a timeout, a delay of zero would be due before the host could do anything else.
  if (core->inTimeout && !(seconds > 0.0F)) {
    core->breach(hostsim::Breach::TimeoutRearmedAtZero, "GameWrapper::SetTimeout");
  }
  // A delay that is no number, or negative, is due at once; a huge one never comes due.
  const double delay = seconds > 0.0F ? static_cast<double>(seconds) : 0.0;
  const double maxDelay = 1.0e9; // seconds: over 30 years
  const hostsim::Nanoseconds step = std::llround(std::min(delay, maxDelay) * 1.0e9);
  core->timeouts.push_back(
      hostimpl::Timeout{core->now() + step, core->nextTimeoutOrder++, std::move(handler)});
}

bool GameWrapper::IsInGame() const {
  HostCore *const core = coreOf(*this);
  if (!admits(core, "GameWrapper::IsInGame")) {
    return false;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::IsInGame"));
  }
  return core->inGame;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
  HostCore *const core = coreOf(*this);
  if (!admits(core, "GameWrapper::GetCurrentGameState")) {
    return actorFor<ServerWrapper>(nullptr, ActorKind::GameState, false);
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::GetCurrentGameState"));
  }
  return actorFor<ServerWrapper>(core, ActorKind::GameState, core->inGame && core->gameStateValid);
}

// ---- ActorWrapper

ActorWrapper::operator bool() const {
  HostCore *const core = usable(*this, "ActorWrapper::operator bool");
  if (core == nullptr) {
    return false;
  }
  if (core->tracing()) {
    core->emit(TraceLine("ActorWrapper::operator bool").word(actorName(kindOf(*this))));
  }
  return liveOf(*this);
}

Vector ActorWrapper::GetVelocity() const {
  HostCore *const core = usable(*this, "ActorWrapper::GetVelocity");
  if (core == nullptr) {
    return {};
  }
  if (core->tracing()) {
    core->emit(TraceLine("ActorWrapper::GetVelocity").word(actorName(kindOf(*this))));
  }
  if (!liveOf(*this) || kindOf(*this) != ActorKind::Ball) {
    return {};
  }
  return core->ballVelocity;
}

// ---- ServerWrapper

BallWrapper ServerWrapper::GetBall() const {
  HostCore *const core = usable(*this, "ServerWrapper::GetBall");
  if (core == nullptr) {
    return actorFor<BallWrapper>(nullptr, ActorKind::Ball, false);
  }
  if (core->tracing()) {
    core->emit(TraceLine("ServerWrapper::GetBall"));
  }
  return actorFor<BallWrapper>(core, ActorKind::Ball, liveOf(*this) && core->ballValid);
}
