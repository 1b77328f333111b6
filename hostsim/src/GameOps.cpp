// The host operations behind `GameWrapper`, `ActorWrapper` and `ServerWrapper`.
#include <algorithm>
#include <cmath>
#include <utility>

#include "HostCore.h"
#include "WrapperFactory.h"
#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/ServerWrapper.h"

using hostimpl::ActorKind;
using hostimpl::HostCore;
using hostimpl::TraceLine;
using hostimpl::WrapperFactory;
using hostimpl::WrapperKind;

namespace {

// A wrapper used after its host is gone is a breach the host counts.
bool reachable(HostCore *core, std::string_view operation) {
  return core != nullptr && core->reachable(operation);
}

template <typename Wrapper> HostCore *coreOf(Wrapper &wrapper) {
  return WrapperFactory::handleOf(wrapper).core();
}

ActorKind kindOf(const ActorWrapper &wrapper) {
  return static_cast<ActorKind>(WrapperFactory::handleOf(wrapper).object() & 0xFFU);
}

bool liveOf(const ActorWrapper &wrapper) {
  return (WrapperFactory::handleOf(wrapper).object() & hostimpl::ActorLiveBit) != 0;
}

template <typename Actor> Actor actorFor(HostCore *core, ActorKind kind, bool live) {
  return WrapperFactory::make<Actor>(core, WrapperKind::Actor,
                                     static_cast<std::uint64_t>(kind) |
                                         (live ? hostimpl::ActorLiveBit : 0U));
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
  if (!reachable(core, "GameWrapper::HookEvent")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::HookEvent").text(eventName).callable());
  }
  core->hooks.push_back(std::make_shared<const hostimpl::Hook>(
      hostimpl::Hook{std::move(eventName), std::move(handler)}));
}

void GameWrapper::RegisterDrawable(DrawableHandler handler) {
  HostCore *const core = coreOf(*this);
  if (!reachable(core, "GameWrapper::RegisterDrawable")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::RegisterDrawable").callable());
  }
  core->drawables.push_back(std::make_shared<const DrawableHandler>(std::move(handler)));
}

void GameWrapper::SetTimeout(TimeoutHandler handler, float seconds) {
  HostCore *const core = coreOf(*this);
  if (!reachable(core, "GameWrapper::SetTimeout")) {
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
  if (!reachable(core, "GameWrapper::IsInGame")) {
    return false;
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::IsInGame"));
  }
  return core->inGame;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
  HostCore *const core = coreOf(*this);
  if (!reachable(core, "GameWrapper::GetCurrentGameState")) {
    return actorFor<ServerWrapper>(nullptr, ActorKind::GameState, false);
  }
  if (core->tracing()) {
    core->emit(TraceLine("GameWrapper::GetCurrentGameState"));
  }
  return actorFor<ServerWrapper>(core, ActorKind::GameState, core->inGame && core->gameStateValid);
}

// ---- ActorWrapper

ActorWrapper::operator bool() const {
  HostCore *const core = WrapperFactory::handleOf(*this).core();
  if (!reachable(core, "ActorWrapper::operator bool")) {
    return false;
  }
  if (core->tracing()) {
    core->emit(TraceLine("ActorWrapper::operator bool").word(actorName(kindOf(*this))));
  }
  return liveOf(*this);
}

Vector ActorWrapper::GetVelocity() const {
  HostCore *const core = WrapperFactory::handleOf(*this).core();
  if (!reachable(core, "ActorWrapper::GetVelocity")) {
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
  HostCore *const core = WrapperFactory::handleOf(*this).core();
  if (!reachable(core, "ServerWrapper::GetBall")) {
    return actorFor<BallWrapper>(nullptr, ActorKind::Ball, false);
  }
  if (core->tracing()) {
    core->emit(TraceLine("ServerWrapper::GetBall"));
  }
  return actorFor<BallWrapper>(core, ActorKind::Ball, liveOf(*this) && core->ballValid);
}
