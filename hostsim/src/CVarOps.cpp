// The host operations behind `CVarWrapper` and `CVarManagerWrapper`.
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "HostCore.h"
#include "IntegerRule.h"
#include "Quoting.h"
#include "WrapperCore.h"
#include "WrapperFactory.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

using hostimpl::coreOf;
using hostimpl::HostCore;
using hostimpl::readInteger;
using hostimpl::TraceLine;
using hostimpl::WrapperFactory;
using hostimpl::WrapperKind;
using hostsim::quoting::config::NameFault;

// ---- CVarWrapper

namespace {

// The slot a wrapper refers to, or null when it refers to no usable variable.
hostimpl::CVarSlot *slotOf(const CVarWrapper &wrapper, std::string_view operation) {
  const auto &handle = WrapperFactory::handleOf(wrapper);
  HostCore *core = handle.core();
  if (core == nullptr || !core->admits(operation) || handle.object() >= core->slots.size()) {
    return nullptr;
  }
  return &core->slots[static_cast<std::size_t>(handle.object())];
}

CVarWrapper cvarFor(HostCore *core, std::size_t slot) {
  return WrapperFactory::make<CVarWrapper>(core, WrapperKind::CVar, slot);
}

void traceOn(HostCore *core, const hostimpl::CVarSlot *slot, std::string_view operation,
             const std::string *value = nullptr) {
  if (core == nullptr || !core->tracing()) {
    return;
  }
  TraceLine line(operation);
  if (slot == nullptr) {
    line.word("<none>");
  } else if (slot->refused &&
             hostsim::quoting::config::checkName(slot->name).fault != NameFault::None) {
    // A bare word would read as two, or as none.
    line.text(slot->name);
  } else {
    line.word(slot->name);
  }
  if (value != nullptr) {
    line.text(*value);
  }
  core->emit(line);
}

// What of `name` config.cfg cannot hold, for the breach's message.
std::string unholdable(std::string_view name, hostsim::quoting::config::NameCheck check) {
  if (check.fault == NameFault::Empty) {
    return "the name is empty";
  }
  return hostsim::quoting::shown(hostsim::quoting::script::quote(name)) + " has " +
         std::string(hostsim::quoting::config::describe(check.fault)) + " at byte " +
         std::to_string(check.at + 1);
}

} // namespace

bool CVarWrapper::IsNull() const {
  const auto *slot = slotOf(*this, "CVarWrapper::IsNull");
  traceOn(coreOf(*this), slot, "CVarWrapper::IsNull");
  return slot == nullptr || slot->refused;
}

std::string CVarWrapper::getStringValue() const {
  const auto *slot = slotOf(*this, "CVarWrapper::getStringValue");
  traceOn(coreOf(*this), slot, "CVarWrapper::getStringValue");
  return slot == nullptr || slot->refused ? std::string() : slot->value;
}

std::int32_t CVarWrapper::getIntValue() const {
  const auto *slot = slotOf(*this, "CVarWrapper::getIntValue");
  traceOn(coreOf(*this), slot, "CVarWrapper::getIntValue");
  return slot == nullptr || slot->refused ? 0 : readInteger(slot->value);
}

void CVarWrapper::setValue(std::string value) {
  auto *slot = slotOf(*this, "CVarWrapper::setValue");
  traceOn(coreOf(*this), slot, "CVarWrapper::setValue", &value);
  if (slot == nullptr || slot->refused) {
    return;
  }
  // A text a bounded variable does not take leaves it as it was.
  if (std::optional<std::string> taken = HostCore::admitted(*slot, std::move(value))) {
    slot->value = std::move(*taken);
  }
}

// ---- CVarManagerWrapper

// Texts come by value, as the interface passes them; the description is only traced.
CVarWrapper CVarManagerWrapper::registerCvar(
    std::string name, std::string defaultValue,
    std::string description, // NOLINT(performance-unnecessary-value-param)
    bool searchable, bool hasMin, float min, bool hasMax, float max, bool saveToConfig) {
  HostCore *const core = coreOf(*this);
  if (core == nullptr || !core->admits("CVarManagerWrapper::registerCvar")) {
    return {};
  }
  if (core->tracing()) {
    core->emit(TraceLine("CVarManagerWrapper::registerCvar")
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
  // Saved, such a name would read back as another line, or none, so every start would begin
  // from the default again and config.cfg gain a line each time. Refused as below.
  if (const auto check = hostsim::quoting::config::checkName(name);
      check.fault != NameFault::None) {
    core->breach(hostsim::Breach::NameConfigCannotHold, "CVarManagerWrapper::registerCvar",
                 unholdable(name, check));
    core->slots.push_back(hostimpl::CVarSlot{std::move(name), {}, false, true});
    return cvarFor(core, core->slots.size() - 1);
  }
  // A refusal makes a slot of its own, so the trace can still name the variable.
  if (const auto refused = core->refuseNext.find(name); refused != core->refuseNext.end()) {
    core->refuseNext.erase(refused);
    core->slots.push_back(hostimpl::CVarSlot{std::move(name), {}, false, true});
    return cvarFor(core, core->slots.size() - 1);
  }
  // The first registration of a name stays: a second one of the same variable refers to it as
  // it is (its default and bounds unused), one of a command's name is refused as above.
  if (core->nameTaken(name)) {
    core->breach(hostsim::Breach::NameRegisteredTwice, "CVarManagerWrapper::registerCvar");
    if (const std::int32_t held = core->findSlot(name);
        held >= 0 && core->slots[static_cast<std::size_t>(held)].held) {
      return cvarFor(core, static_cast<std::size_t>(held));
    }
    core->slots.push_back(hostimpl::CVarSlot{std::move(name), {}, false, true});
    return cvarFor(core, core->slots.size() - 1);
  }
  hostimpl::CVarSlot bounds;
  bounds.searchable = searchable;
  bounds.hasMin = hasMin;
  bounds.min = min;
  bounds.hasMax = hasMax;
  bounds.max = max;
  bounds.saveToConfig = saveToConfig;
  bounds.held = true;
  // A name registered in an earlier load keeps its value, within the bounds given now.
  if (const std::int32_t existing = core->findSlot(name); existing >= 0) {
    auto &slot = core->slots[static_cast<std::size_t>(existing)];
    bounds.name = std::move(slot.name);
    bounds.value = std::move(slot.value);
    slot = std::move(bounds);
    if (std::optional<std::string> taken = HostCore::admitted(slot, slot.value)) {
      slot.value = std::move(*taken);
    }
    return cvarFor(core, static_cast<std::size_t>(existing));
  }
  // A saved text the bounds do not take gives way to the default.
  std::optional<std::string> value;
  if (std::optional<std::string> saved = core->savedValue(name)) {
    value = HostCore::admitted(bounds, std::move(*saved));
  }
  if (!value) {
    value = HostCore::admitted(bounds, defaultValue);
  }
  bounds.name = std::move(name);
  bounds.value = value ? std::move(*value) : std::move(defaultValue);
  core->slots.push_back(std::move(bounds));
  return cvarFor(core, core->slots.size() - 1);
}

void CVarManagerWrapper::registerNotifier(std::string name, NotifierHandler handler,
                                          std::string description, std::uint8_t permissions) {
  HostCore *const core = coreOf(*this);
  if (core == nullptr || !core->admits("CVarManagerWrapper::registerNotifier")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("CVarManagerWrapper::registerNotifier")
                   .text(name)
                   .callable()
                   .text(description)
                   .integer(permissions));
  }
  // The first registration of a name stays: the console would run only one of the two.
  if (core->nameTaken(name)) {
    core->breach(hostsim::Breach::NameRegisteredTwice, "CVarManagerWrapper::registerNotifier");
    return;
  }
  core->commands.push_back(std::make_shared<const hostimpl::Command>(
      hostimpl::Command{std::move(name), std::move(handler), std::move(description)}));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface passes text by value
void CVarManagerWrapper::executeCommand(std::string command, bool log) {
  HostCore *const core = coreOf(*this);
  if (core == nullptr || !core->admits("CVarManagerWrapper::executeCommand")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("CVarManagerWrapper::executeCommand").text(command).boolean(log));
  }
  core->runConsoleLine(command);
}

void CVarManagerWrapper::log(std::string text) {
  HostCore *const core = coreOf(*this);
  if (core == nullptr || !core->admits("CVarManagerWrapper::log")) {
    return;
  }
  if (core->tracing()) {
    core->emit(TraceLine("CVarManagerWrapper::log").text(text));
  }
  if (core->logListener) {
    core->logListener(text);
  }
  if (core->keepLog) {
    core->log.push_back(std::move(text));
  }
}
