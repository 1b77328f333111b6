// Every host operation of the interface, done the least way that still answers the plug-in
// truthfully, and the null host's driver side.
#include "nullhost/NullHost.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "IntegerRule.h"
#include "WrapperFactory.h"
#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/BallWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/ServerWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

namespace hostimpl {

struct Variable {
  std::string name;
  std::string value;
};

struct CanvasTarget;

struct HostCore {
  std::vector<Variable> variables;
  std::vector<std::pair<std::string, GameWrapper::EventHandler>> hooks;
  std::vector<GameWrapper::DrawableHandler> drawables;
  std::vector<std::pair<std::string, CVarManagerWrapper::NotifierHandler>> commands;
  std::vector<GameWrapper::TimeoutHandler> timeouts;
  bool inGame = false;
  bool gameStateValid = true;
  bool ballValid = true;
  Vector ballVelocity;
  // What timed steps receive.
  GameWrapper *game = nullptr;
  // The frame being drawn; null between frames, when a kept canvas reaches nothing.
  CanvasTarget *frame = nullptr;
};

struct CanvasTarget {
  Vector2 size;
  // Null except in `NullHost::recordFrame`.
  std::vector<nullhost::CanvasCall> *recording = nullptr;
};

// Plain values: copying, moving and destroying a handle counts nothing.
WrapperHandle::WrapperHandle(HostCore *core, WrapperKind kind, std::uint64_t object) noexcept
    : core_(core), object_(object), kind_(kind) {}
WrapperHandle::WrapperHandle(const WrapperHandle &other) noexcept = default;
WrapperHandle::WrapperHandle(WrapperHandle &&other) noexcept = default;
WrapperHandle &WrapperHandle::operator=(const WrapperHandle &other) noexcept = default;
WrapperHandle &WrapperHandle::operator=(WrapperHandle &&other) noexcept = default;
// Declared in the interface, so out of line; a handle holds nothing to release.
WrapperHandle::~WrapperHandle() {} // NOLINT(modernize-use-equals-default)

} // namespace hostimpl

using hostimpl::CanvasTarget;
using hostimpl::HostCore;
using hostimpl::readInteger;
using hostimpl::WrapperFactory;
using hostimpl::WrapperKind;
using nullhost::CanvasCall;

namespace {

// A handle's word is a variable's slot, or a game object's kind with its liveness.
enum class ActorKind : std::uint8_t { GameState = 1, Ball = 2 };
constexpr std::uint64_t ActorLiveBit = 0x100;

template <typename Wrapper> HostCore *coreOf(Wrapper &wrapper) {
  return WrapperFactory::handleOf(wrapper).core();
}

ActorKind kindOf(const ActorWrapper &wrapper) {
  return static_cast<ActorKind>(WrapperFactory::handleOf(wrapper).object() & 0xFFU);
}

bool liveOf(const ActorWrapper &wrapper) {
  return (WrapperFactory::handleOf(wrapper).object() & ActorLiveBit) != 0;
}

template <typename Actor> Actor actorFor(HostCore *core, ActorKind kind, bool live) {
  return WrapperFactory::make<Actor>(core, WrapperKind::Actor,
                                     static_cast<std::uint64_t>(kind) | (live ? ActorLiveBit : 0U));
}

std::size_t slotOf(const CVarWrapper &wrapper) {
  return static_cast<std::size_t>(WrapperFactory::handleOf(wrapper).object());
}

// The frame's target while a frame is drawn; null for a canvas kept past its frame.
template <typename Canvas> CanvasTarget *targetOf(Canvas &canvas) {
  HostCore *core = coreOf(canvas);
  return core != nullptr ? core->frame : nullptr;
}

} // namespace

// ---- The game

ActorWrapper::operator bool() const {
  return liveOf(*this);
}

Vector ActorWrapper::GetVelocity() const {
  if (!liveOf(*this) || kindOf(*this) != ActorKind::Ball) {
    return {};
  }
  return coreOf(*this)->ballVelocity;
}

BallWrapper ServerWrapper::GetBall() const {
  HostCore *core = coreOf(*this);
  return actorFor<BallWrapper>(core, ActorKind::Ball, liveOf(*this) && core->ballValid);
}

bool GameWrapper::IsInGame() const {
  return coreOf(*this)->inGame;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
  HostCore *core = coreOf(*this);
  return actorFor<ServerWrapper>(core, ActorKind::GameState, core->inGame && core->gameStateValid);
}

void GameWrapper::HookEvent(std::string eventName, EventHandler handler) {
  coreOf(*this)->hooks.emplace_back(std::move(eventName), std::move(handler));
}

void GameWrapper::RegisterDrawable(DrawableHandler handler) {
  coreOf(*this)->drawables.push_back(std::move(handler));
}

// No clock: the driver says when the steps are due.
void GameWrapper::SetTimeout(TimeoutHandler handler, float /*seconds*/) {
  coreOf(*this)->timeouts.push_back(std::move(handler));
}

// ---- The console

bool CVarWrapper::IsNull() const {
  return coreOf(*this) == nullptr;
}

std::string CVarWrapper::getStringValue() const {
  return coreOf(*this) == nullptr ? std::string() : coreOf(*this)->variables[slotOf(*this)].value;
}

std::int32_t CVarWrapper::getIntValue() const {
  return coreOf(*this) == nullptr ? 0 : readInteger(coreOf(*this)->variables[slotOf(*this)].value);
}

void CVarWrapper::setValue(std::string value) {
  if (HostCore *core = coreOf(*this); core != nullptr) {
    core->variables[slotOf(*this)].value = std::move(value);
  }
}

// Nothing is ever saved, so a registration starts from the default; the description and the
// bounds are not kept.
CVarWrapper CVarManagerWrapper::registerCvar(
    std::string name, std::string defaultValue,
    std::string /*description*/, // NOLINT(performance-unnecessary-value-param)
    bool /*searchable*/, bool /*hasMin*/, float /*min*/, bool /*hasMax*/, float /*max*/,
    bool /*saveToConfig*/) {
  HostCore *core = coreOf(*this);
  auto &variables = core->variables;
  const auto existing = std::find_if(variables.begin(), variables.end(),
                                     [&](const auto &variable) { return variable.name == name; });
  if (existing != variables.end()) {
    return WrapperFactory::make<CVarWrapper>(
        core, WrapperKind::CVar, static_cast<std::uint64_t>(existing - variables.begin()));
  }
  variables.push_back(hostimpl::Variable{std::move(name), std::move(defaultValue)});
  return WrapperFactory::make<CVarWrapper>(core, WrapperKind::CVar, variables.size() - 1);
}

void CVarManagerWrapper::registerNotifier(
    std::string name, NotifierHandler handler,
    std::string /*description*/, // NOLINT(performance-unnecessary-value-param)
    std::uint8_t /*permissions*/) {
  coreOf(*this)->commands.emplace_back(std::move(name), std::move(handler));
}

// "writeconfig" has nowhere to write; the plug-in issues no other line.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CVarManagerWrapper::executeCommand(std::string /*command*/, bool /*log*/) {}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CVarManagerWrapper::log(std::string /*text*/) {}

// ---- The canvas: nothing is drawn. The recording test is one predictable branch, paid by
// the plug-in and its floor alike.

namespace {

CanvasCall &record(CanvasTarget *target, CanvasCall::Op op) {
  CanvasCall &call = target->recording->emplace_back();
  call.op = op;
  return call;
}

} // namespace

Vector2 CanvasWrapper::GetSize() const {
  CanvasTarget *target = targetOf(*this);
  // A canvas past its frame has no size.
  if (target == nullptr) {
    return {};
  }
  if (target->recording != nullptr) {
    record(target, CanvasCall::Op::GetSize);
  }
  return target->size;
}

void CanvasWrapper::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             std::uint8_t alpha) {
  if (CanvasTarget *target = targetOf(*this); target != nullptr && target->recording != nullptr) {
    CanvasCall &call = record(target, CanvasCall::Op::SetColor);
    call.color[0] = red;
    call.color[1] = green;
    call.color[2] = blue;
    call.color[3] = alpha;
  }
}

void CanvasWrapper::SetPosition(Vector2F position) {
  if (CanvasTarget *target = targetOf(*this); target != nullptr && target->recording != nullptr) {
    record(target, CanvasCall::Op::SetPosition).vector = position;
  }
}

void CanvasWrapper::FillBox(Vector2F size) {
  if (CanvasTarget *target = targetOf(*this); target != nullptr && target->recording != nullptr) {
    record(target, CanvasCall::Op::FillBox).vector = size;
  }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
  if (CanvasTarget *target = targetOf(*this); target != nullptr && target->recording != nullptr) {
    CanvasCall &call = record(target, CanvasCall::Op::DrawString);
    call.text = std::move(text);
    call.xScale = xScale;
    call.yScale = yScale;
  }
}

// ---- The driver

namespace nullhost {

struct NullHost::Impl {
  HostCore core;
  std::shared_ptr<CVarManagerWrapper> console = std::make_shared<CVarManagerWrapper>(
      WrapperFactory::make<CVarManagerWrapper>(&core, WrapperKind::Console));
  std::shared_ptr<GameWrapper> game =
      std::make_shared<GameWrapper>(WrapperFactory::make<GameWrapper>(&core, WrapperKind::Game));
};

NullHost::NullHost() : impl_(std::make_unique<Impl>()) {
  impl_->core.game = impl_->game.get();
}

NullHost::~NullHost() = default;

std::shared_ptr<CVarManagerWrapper> NullHost::consoleHandle() const {
  return impl_->console;
}
std::shared_ptr<GameWrapper> NullHost::gameHandle() const {
  return impl_->game;
}

void NullHost::setInGame(bool inGame) {
  impl_->core.inGame = inGame;
}
void NullHost::setGameStateValid(bool valid) {
  impl_->core.gameStateValid = valid;
}
void NullHost::setBallValid(bool valid) {
  impl_->core.ballValid = valid;
}
void NullHost::setBallVelocity(Vector velocity) {
  impl_->core.ballVelocity = velocity;
}

std::size_t NullHost::runTimeouts() {
  const std::vector<GameWrapper::TimeoutHandler> due = std::exchange(impl_->core.timeouts, {});
  for (const auto &step : due) {
    step(impl_->core.game);
  }
  return due.size();
}

void NullHost::drawFrame(Vector2 size) {
  CanvasTarget target{size};
  // A copy, so that a drawable that registers another does not move the one running.
  const std::vector<GameWrapper::DrawableHandler> drawables = impl_->core.drawables;
  impl_->core.frame = &target;
  for (const auto &draw : drawables) {
    draw(WrapperFactory::make<CanvasWrapper>(&impl_->core, WrapperKind::Canvas));
  }
  impl_->core.frame = nullptr;
}

std::vector<CanvasCall> NullHost::recordFrame(Vector2 size) {
  std::vector<CanvasCall> calls;
  CanvasTarget target{size, &calls};
  const std::vector<GameWrapper::DrawableHandler> drawables = impl_->core.drawables;
  impl_->core.frame = &target;
  for (const auto &draw : drawables) {
    draw(WrapperFactory::make<CanvasWrapper>(&impl_->core, WrapperKind::Canvas));
  }
  impl_->core.frame = nullptr;
  return calls;
}

std::optional<std::string> NullHost::variableValue(std::string_view name) const {
  for (const auto &variable : impl_->core.variables) {
    if (variable.name == name) {
      return variable.value;
    }
  }
  return std::nullopt;
}

std::size_t NullHost::registrations() const {
  const HostCore &core = impl_->core;
  return core.hooks.size() + core.drawables.size() + core.commands.size() + core.timeouts.size();
}

void NullHost::dropPluginRegistrations() {
  HostCore &core = impl_->core;
  core.hooks.clear();
  core.drawables.clear();
  core.commands.clear();
  core.timeouts.clear();
}

} // namespace nullhost
