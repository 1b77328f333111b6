// The host operations behind `CVarWrapper` and `CVarManagerWrapper`.
#include <limits>
#include <utility>

#include "HostCore.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

using hostimpl::HostCore;
using hostimpl::TraceLine;
using hostimpl::WrapperKind;

namespace {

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
  if (negative) {
    return static_cast<std::int32_t>(-magnitude);
  }
  return static_cast<std::int32_t>(std::min(magnitude, Limit - 1));
}

} // namespace

// ---- CVarWrapper

CVarWrapper::CVarWrapper(HostCore *core, std::int32_t slot) noexcept : core_(core), slot_(slot) {
  if (core_ != nullptr) {
    core_->retain(WrapperKind::CVar);
  }
}

CVarWrapper::CVarWrapper(const CVarWrapper &other) noexcept
    : CVarWrapper(other.core_, other.slot_) {}

CVarWrapper::CVarWrapper(CVarWrapper &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)), slot_(std::exchange(other.slot_, -1)) {}

CVarWrapper &CVarWrapper::operator=(const CVarWrapper &other) noexcept {
  if (this != &other) {
    CVarWrapper copy(other);
    std::swap(core_, copy.core_);
    std::swap(slot_, copy.slot_);
  }
  return *this;
}

CVarWrapper &CVarWrapper::operator=(CVarWrapper &&other) noexcept {
  if (this != &other) {
    CVarWrapper taken(std::move(other));
    std::swap(core_, taken.core_);
    std::swap(slot_, taken.slot_);
  }
  return *this;
}

CVarWrapper::~CVarWrapper() {
  if (core_ != nullptr) {
    core_->release(WrapperKind::CVar);
  }
}

namespace {

// The slot a wrapper refers to, or null when it refers to no usable variable.
hostimpl::CVarSlot *slotOf(HostCore *core, std::int32_t slot) {
  if (core == nullptr || !core->attached || slot < 0 ||
      static_cast<std::size_t>(slot) >= core->slots.size()) {
    return nullptr;
  }
  return &core->slots[static_cast<std::size_t>(slot)];
}

void traceOn(HostCore *core, const hostimpl::CVarSlot *slot, std::string_view operation,
             const std::string *value = nullptr) {
  if (core == nullptr || !core->tracing()) {
    return;
  }
  TraceLine line(operation);
  line.word(slot != nullptr ? std::string_view(slot->name) : std::string_view("<none>"));
  if (value != nullptr) {
    line.text(*value);
  }
  core->emit(line);
}

} // namespace

bool CVarWrapper::IsNull() const {
  const auto *slot = slotOf(core_, slot_);
  traceOn(core_, slot, "CVarWrapper::IsNull");
  return slot == nullptr || slot->refused;
}

std::string CVarWrapper::getStringValue() const {
  const auto *slot = slotOf(core_, slot_);
  traceOn(core_, slot, "CVarWrapper::getStringValue");
  return slot == nullptr || slot->refused ? std::string() : slot->value;
}

std::int32_t CVarWrapper::getIntValue() const {
  const auto *slot = slotOf(core_, slot_);
  traceOn(core_, slot, "CVarWrapper::getIntValue");
  return slot == nullptr || slot->refused ? 0 : readInteger(slot->value);
}

void CVarWrapper::setValue(std::string value) {
  auto *slot = slotOf(core_, slot_);
  traceOn(core_, slot, "CVarWrapper::setValue", &value);
  if (slot != nullptr && !slot->refused) {
    slot->value = std::move(value);
  }
}

// ---- CVarManagerWrapper

CVarManagerWrapper::CVarManagerWrapper(HostCore *core) noexcept : core_(core) {
  if (core_ != nullptr) {
    core_->retain(WrapperKind::Console);
  }
}

CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper &other) noexcept
    : CVarManagerWrapper(other.core_) {}

CVarManagerWrapper::CVarManagerWrapper(CVarManagerWrapper &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)) {}

CVarManagerWrapper &CVarManagerWrapper::operator=(const CVarManagerWrapper &other) noexcept {
  if (this != &other) {
    CVarManagerWrapper copy(other);
    std::swap(core_, copy.core_);
  }
  return *this;
}

CVarManagerWrapper &CVarManagerWrapper::operator=(CVarManagerWrapper &&other) noexcept {
  if (this != &other) {
    CVarManagerWrapper taken(std::move(other));
    std::swap(core_, taken.core_);
  }
  return *this;
}

CVarManagerWrapper::~CVarManagerWrapper() {
  if (core_ != nullptr) {
    core_->release(WrapperKind::Console);
  }
}

// Texts come by value, as the interface passes them; the description is only traced.
CVarWrapper CVarManagerWrapper::registerCvar(
    std::string name, std::string defaultValue,
    std::string description, // NOLINT(performance-unnecessary-value-param)
    bool searchable, bool hasMin, float min, bool hasMax, float max, bool saveToConfig) {
  if (core_ == nullptr || !core_->attached) {
    return {};
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CVarManagerWrapper::registerCvar")
                    .text(name)
                    .text(defaultValue)
                    .text(description)
                    .boolean(searchable)
                    .boolean(hasMin)
                    .number(min)
                    .boolean(hasMax)
                    .number(max)
                    .boolean(saveToConfig));
  }
  // A refusal makes a slot of its own, so the trace can still name the variable.
  if (const auto refused = core_->refuseNext.find(name); refused != core_->refuseNext.end()) {
    core_->refuseNext.erase(refused);
    core_->slots.push_back(hostimpl::CVarSlot{std::move(name), {}, false, true});
    return {core_, static_cast<std::int32_t>(core_->slots.size() - 1)};
  }
  if (const std::int32_t existing = core_->findSlot(name); existing >= 0) {
    return {core_, existing};
  }
  const auto saved = core_->config.find(name);
  std::string value = saved != core_->config.end() ? saved->second : std::move(defaultValue);
  core_->slots.push_back(
      hostimpl::CVarSlot{std::move(name), std::move(value), saveToConfig, false});
  return {core_, static_cast<std::int32_t>(core_->slots.size() - 1)};
}

void CVarManagerWrapper::registerNotifier(std::string name, NotifierHandler handler,
                                          std::string description, std::uint8_t permissions) {
  if (core_ == nullptr || !core_->attached) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CVarManagerWrapper::registerNotifier")
                    .text(name)
                    .callable()
                    .text(description)
                    .integer(permissions));
  }
  core_->commands.push_back(std::make_shared<const hostimpl::Command>(
      hostimpl::Command{std::move(name), std::move(handler), std::move(description)}));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CVarManagerWrapper::executeCommand(std::string command, bool log) {
  if (core_ == nullptr || !core_->attached) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CVarManagerWrapper::executeCommand").text(command).boolean(log));
  }
  core_->runConsoleLine(command);
}

void CVarManagerWrapper::log(std::string text) {
  if (core_ == nullptr || !core_->attached) {
    return;
  }
  if (core_->tracing()) {
    core_->emit(TraceLine("CVarManagerWrapper::log").text(text));
  }
  if (core_->logListener) {
    core_->logListener(text);
  }
  if (core_->keepLog) {
    core_->log.push_back(std::move(text));
  }
}
