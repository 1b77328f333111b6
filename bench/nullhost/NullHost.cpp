// Every host operation of the interface, done the least way that still answers the plug-in
// truthfully, and the null host's driver side.
#include "nullhost/NullHost.h"

#include <algorithm>
#include <utility>

#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/BallWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/ServerWrapper.h"

namespace hostimpl {

struct Variable {
  std::string name;
  std::string value;
};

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
};

struct CanvasTarget {
  Vector2 size;
  // Null except in `NullHost::recordFrame`.
  std::vector<nullhost::CanvasCall> *recording = nullptr;
};

} // namespace hostimpl

using hostimpl::CanvasTarget;
using hostimpl::HostCore;
using nullhost::CanvasCall;

namespace {

enum class ActorKind : std::uint32_t { GameState = 1, Ball = 2 };

// The host's integer reading of a variable: leading white space, an optional sign and the
// digits that follow; no digits read as 0 and a value past either end of the range saturates.
std::int32_t readInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  constexpr std::int64_t Limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    magnitude = std::min(magnitude * 10 + (text[pos] - '0'), Limit);
    ++pos;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : std::min(magnitude, Limit - 1));
}

} // namespace

// ---- Wrappers: plain values; copying, moving and destroying them counts nothing. The
// destructors are host operations the interface declares, so they stay out of line, empty.

ActorWrapper::ActorWrapper(HostCore *core, std::uint32_t kind, bool live) noexcept
    : core_(core), kind_(kind), live_(live) {}
ActorWrapper::ActorWrapper(const ActorWrapper &other) noexcept = default;
ActorWrapper::ActorWrapper(ActorWrapper &&other) noexcept = default;
ActorWrapper &ActorWrapper::operator=(const ActorWrapper &other) noexcept = default;
ActorWrapper &ActorWrapper::operator=(ActorWrapper &&other) noexcept = default;
ActorWrapper::~ActorWrapper() {}

CVarWrapper::CVarWrapper(HostCore *core, std::int32_t slot) noexcept : core_(core), slot_(slot) {}
CVarWrapper::CVarWrapper(const CVarWrapper &other) noexcept = default;
CVarWrapper::CVarWrapper(CVarWrapper &&other) noexcept = default;
CVarWrapper &CVarWrapper::operator=(const CVarWrapper &other) noexcept = default;
CVarWrapper &CVarWrapper::operator=(CVarWrapper &&other) noexcept = default;
CVarWrapper::~CVarWrapper() {}

CVarManagerWrapper::CVarManagerWrapper(HostCore *core) noexcept : core_(core) {}
CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper &other) noexcept = default;
CVarManagerWrapper::CVarManagerWrapper(CVarManagerWrapper &&other) noexcept = default;
CVarManagerWrapper &
CVarManagerWrapper::operator=(const CVarManagerWrapper &other) noexcept = default;
CVarManagerWrapper &CVarManagerWrapper::operator=(CVarManagerWrapper &&other) noexcept = default;
CVarManagerWrapper::~CVarManagerWrapper() {}

GameWrapper::GameWrapper(HostCore *core) noexcept : core_(core) {}
GameWrapper::GameWrapper(const GameWrapper &other) noexcept = default;
GameWrapper::GameWrapper(GameWrapper &&other) noexcept = default;
GameWrapper &GameWrapper::operator=(const GameWrapper &other) noexcept = default;
GameWrapper &GameWrapper::operator=(GameWrapper &&other) noexcept = default;
GameWrapper::~GameWrapper() {}

CanvasWrapper::CanvasWrapper(HostCore *core, CanvasTarget *target) noexcept
    : core_(core), target_(target) {}
CanvasWrapper::CanvasWrapper(const CanvasWrapper &other) noexcept = default;
CanvasWrapper::CanvasWrapper(CanvasWrapper &&other) noexcept = default;
CanvasWrapper &CanvasWrapper::operator=(const CanvasWrapper &other) noexcept = default;
CanvasWrapper &CanvasWrapper::operator=(CanvasWrapper &&other) noexcept = default;
CanvasWrapper::~CanvasWrapper() {}

// ---- The game

ActorWrapper::operator bool() const {
  return live_;
}

Vector ActorWrapper::GetVelocity() const {
  if (!live_ || static_cast<ActorKind>(kind_) != ActorKind::Ball) {
    return {};
  }
  return core_->ballVelocity;
}

BallWrapper ServerWrapper::GetBall() const {
  return {core(), static_cast<std::uint32_t>(ActorKind::Ball), live() && core()->ballValid};
}

bool GameWrapper::IsInGame() const {
  return core_->inGame;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
  return {core_, static_cast<std::uint32_t>(ActorKind::GameState),
          core_->inGame && core_->gameStateValid};
}

void GameWrapper::HookEvent(std::string eventName, EventHandler handler) {
  core_->hooks.emplace_back(std::move(eventName), std::move(handler));
}

void GameWrapper::RegisterDrawable(DrawableHandler handler) {
  core_->drawables.push_back(std::move(handler));
}

// No clock: the driver says when the steps are due.
void GameWrapper::SetTimeout(TimeoutHandler handler, float /*seconds*/) {
  core_->timeouts.push_back(std::move(handler));
}

// ---- The console

bool CVarWrapper::IsNull() const {
  return core_ == nullptr;
}

std::string CVarWrapper::getStringValue() const {
  return core_ == nullptr ? std::string() : core_->variables[static_cast<std::size_t>(slot_)].value;
}

std::int32_t CVarWrapper::getIntValue() const {
  return core_ == nullptr ? 0
                          : readInteger(core_->variables[static_cast<std::size_t>(slot_)].value);
}

void CVarWrapper::setValue(std::string value) {
  if (core_ != nullptr) {
    core_->variables[static_cast<std::size_t>(slot_)].value = std::move(value);
  }
}

// Nothing is ever saved, so a registration starts from the default; the description and the
// bounds are not kept.
CVarWrapper CVarManagerWrapper::registerCvar(
    std::string name, std::string defaultValue,
    std::string /*description*/, // NOLINT(performance-unnecessary-value-param)
    bool /*searchable*/, bool /*hasMin*/, float /*min*/, bool /*hasMax*/, float /*max*/,
    bool /*saveToConfig*/) {
  auto &variables = core_->variables;
  const auto existing = std::find_if(variables.begin(), variables.end(),
                                     [&](const auto &variable) { return variable.name == name; });
  if (existing != variables.end()) {
    return {core_, static_cast<std::int32_t>(existing - variables.begin())};
  }
  variables.push_back(hostimpl::Variable{std::move(name), std::move(defaultValue)});
  return {core_, static_cast<std::int32_t>(variables.size() - 1)};
}

void CVarManagerWrapper::registerNotifier(
    std::string name, NotifierHandler handler,
    std::string /*description*/, // NOLINT(performance-unnecessary-value-param)
    std::uint8_t /*permissions*/) {
  core_->commands.emplace_back(std::move(name), std::move(handler));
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
  if (target_->recording != nullptr) {
    record(target_, CanvasCall::Op::GetSize);
  }
  // A canvas that belongs to no host has no size.
  return core_ != nullptr ? target_->size : Vector2{};
}

void CanvasWrapper::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             std::uint8_t alpha) {
  if (target_->recording != nullptr) {
    CanvasCall &call = record(target_, CanvasCall::Op::SetColor);
    call.color[0] = red;
    call.color[1] = green;
    call.color[2] = blue;
    call.color[3] = alpha;
  }
}

void CanvasWrapper::SetPosition(Vector2F position) {
  if (target_->recording != nullptr) {
    record(target_, CanvasCall::Op::SetPosition).vector = position;
  }
}

void CanvasWrapper::FillBox(Vector2F size) {
  if (target_->recording != nullptr) {
    record(target_, CanvasCall::Op::FillBox).vector = size;
  }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CanvasWrapper::DrawString(std::string text, float xScale, float yScale) {
  if (target_->recording != nullptr) {
    CanvasCall &call = record(target_, CanvasCall::Op::DrawString);
    call.text = std::move(text);
    call.xScale = xScale;
    call.yScale = yScale;
  }
}

// ---- The driver

namespace nullhost {

struct NullHost::Impl {
  HostCore core;
  std::shared_ptr<CVarManagerWrapper> console = std::make_shared<CVarManagerWrapper>(&core);
  std::shared_ptr<GameWrapper> game = std::make_shared<GameWrapper>(&core);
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
  for (const auto &draw : drawables) {
    draw(CanvasWrapper(&impl_->core, &target));
  }
}

std::vector<CanvasCall> NullHost::recordFrame(Vector2 size) {
  std::vector<CanvasCall> calls;
  CanvasTarget target{size, &calls};
  const std::vector<GameWrapper::DrawableHandler> drawables = impl_->core.drawables;
  for (const auto &draw : drawables) {
    draw(CanvasWrapper(&impl_->core, &target));
  }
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
