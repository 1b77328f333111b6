// The rig the checks drive a module with.
#include "hostsim/validator/Rig.h"

#include <utility>

namespace hostsim::validate {

GameSwitch GameSwitch::random(Random &random) {
  const auto which = random.below(3);
  const bool on = random.chance(60);
  return {which == 0 ? Kind::Game : which == 1 ? Kind::GameState : Kind::Ball, on};
}

std::string GameSwitch::name() const {
  const char *what = kind == Kind::Game ? "game" : kind == Kind::GameState ? "game state" : "ball";
  return std::string(what) + (on ? " on" : " off");
}

void GameSwitch::setOn(Host &host) const {
  switch (kind) {
  case Kind::Game:
    host.setInGame(on);
    break;
  case Kind::GameState:
    host.setGameStateValid(on);
    break;
  case Kind::Ball:
    host.setBallValid(on);
    break;
  }
}

Rig::Rig(std::filesystem::path module, const ConfigValues &saved)
    : module_(std::move(module)), host_(std::make_unique<Host>(Host::ClockMode::Manual)) {
  for (const auto &[name, value] : saved) {
    host_->setSavedValue(name, value);
  }
  session_ = std::make_unique<PluginSession>(*host_, module_);
}

Rig::~Rig() {
  // The plug-in goes before the host it was given.
  session_.reset();
  host_.reset();
}

void Rig::advance(double seconds) {
  constexpr double Step = 0.05;
  while (seconds > 0.0) {
    const double step = seconds < Step ? seconds : Step;
    host_->advanceClock(static_cast<Nanoseconds>(step * static_cast<double>(NanosecondsPerSecond)));
    host_->runDueTimeouts();
    seconds -= step;
  }
}

void Rig::runPendingTimeouts() {
  // A step that sets itself again (a clock ticking every 0.1 s) is pending for ever: a minute of
  // the host's time runs every step a plug-in sets up in its load, and then the rig moves on.
  const Nanoseconds horizon = host_->now() + 60 * NanosecondsPerSecond;
  while (const auto due = host_->nextTimeoutDue()) {
    if (*due > horizon) {
      return;
    }
    if (*due > host_->now()) {
      host_->advanceClock(*due - host_->now());
    }
    host_->runDueTimeouts();
  }
}

void Rig::tick(Vector velocity) {
  host_->setBallVelocity(velocity);
  raiseVehicleInput(*host_);
}

void Rig::goalAt(std::int32_t kph) {
  const bool wasInGame = host_->inGame();
  host_->setInGame(true);
  tick(velocityForKph(static_cast<double>(kph)));
  host_->setInGame(wasInGame);
  goal();
}

} // namespace hostsim::validate
