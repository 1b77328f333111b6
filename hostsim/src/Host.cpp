// The simulated host's driver side, and the core's own bookkeeping.
#include "hostsim/Host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "ConsoleWords.h"
#include "HostCore.h"
#include "PluginCall.h"
#include "Quoting.h"
#include "TraceLine.h"
#include "WrapperFactory.h"

namespace hostimpl {

// Keeps a call on the core's stack while it runs, however it ends.
class CallScope {
public:
  // The serial a caller puts in `call` does not matter: `beginCall` overwrites it with the next
  // number, which is why the scopes below pass 0.
  CallScope(HostCore &core, PluginCall call) : core_(core) { core_.beginCall(std::move(call)); }
  CallScope(const CallScope &) = delete;
  CallScope &operator=(const CallScope &) = delete;
  // Pops whatever call is innermost, so scopes must end in the reverse order of their start, as
  // block-scoped objects do.
  ~CallScope() { core_.endCall(); }

private:
  HostCore &core_;
};

namespace {

// Every host's breaches, kept past the hosts themselves, by `Breach`.
std::array<std::atomic<std::int64_t>, hostsim::Breaches.size()> processBreaches{};
// Where the last of each came from, for a driver that knows no host to listen to.
std::mutex lastBreachesGuard;
// Strings cannot be swapped atomically, so these need the mutex, while the counters above do
// without it.
std::array<std::string, hostsim::Breaches.size()> lastBreaches;

} // namespace

// The text follows "from " in a breach's origin, as in "GameWrapper::IsInGame, from a drawable".
// For a hook or a command it reads `detail`, a view, so it may only be called while that callable
// is alive.
std::string PluginCall::describe() const {
  switch (kind) {
  case Kind::Driver:
    return what;
  case Kind::Hook:
    return "the hook of " + std::string(detail);
  case Kind::Drawable:
    return "a drawable";
  case Kind::Timeout:
    return "a timeout";
  case Kind::Command:
    return "the command " + std::string(detail);
  }
  return "a call";
}

// Counting comes first and happens on every path; the readable description is built only when a
// trace or a listener will take it. With both a detail and a running hook it reads "name: detail
// (operation, from the hook of event)".
void HostCore::breach(hostsim::Breach breach, std::string_view operation, std::string_view detail) {
  ++breaches[breach];
  // Relaxed order is enough: the counter is a plain tally, and no other data is published through
  // it.
  processBreaches.at(static_cast<std::size_t>(breach)).fetch_add(1, std::memory_order_relaxed);
  std::string origin(operation);
  // Calls the driver makes outside every scope are its own: they come from no call to name.
  if (!calls.empty()) {
    // The innermost call is named, so a command run from inside a hook is blamed on the command
    // and not on the hook.
    origin.append(", from ").append(calls.back().describe());
  }
  {
    // Held only for the store. The sink and the listener run after it is released, so a listener
    // that asks for `processLastBreach` does not wait on its own thread's lock.
    const std::lock_guard<std::mutex> hold(lastBreachesGuard);
    lastBreaches.at(static_cast<std::size_t>(breach)) =
        detail.empty() ? origin : std::string(detail) + ", in " + origin;
  }
  // `tracing` also asks for an attached host, and the listener is cleared when the host ends, so a
  // breach by a wrapper that outlives its host is still counted but reported to nobody.
  const bool traced = tracing();
  if (!traced && !breachListener) {
    return;
  }
  std::string description(hostsim::breachName(breach));
  if (!detail.empty()) {
    description.append(": ").append(detail);
  }
  description.append(" (").append(origin).append(")");
  if (traced) {
    traceSink("! contract breach: " + description);
  }
  if (breachListener) {
    breachListener(breach, description);
  }
}

void HostCore::retainCore() noexcept {
  // Relaxed is enough here because a new reference is taken while another one already keeps the
  // core alive.
  references.fetch_add(1, std::memory_order_relaxed);
}

void HostCore::releaseCore() noexcept {
  // The decrement that finds 1 was the last. Acquire and release together make the other threads'
  // earlier writes to the core visible before it is deleted; no member may be touched after that.
  if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

void HostCore::retain(WrapperKind kind) noexcept {
  retainCore();
  // Every kind has its entry: the table is as long as the list of kinds.
  live[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

void HostCore::release(WrapperKind kind) noexcept {
  // The tally goes down before the reference does: `releaseCore` may delete the core, and `live`
  // with it.
  live[static_cast<std::size_t>(kind)].fetch_sub(1, std::memory_order_relaxed);
  releaseCore();
}

// Both clocks count from zero at the core's creation, so due times are offsets on the host's own
// clock and not times of day. The manual one moves only through `advanceClock`.
Nanoseconds HostCore::now() const {
  if (clockMode == hostsim::Host::ClockMode::Manual) {
    return manualNow;
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              steadyStart)
      .count();
}

// Refused slots are passed over, so a refused registration can be neither shown nor set by name.
// The result is an index, which stays meaningful when `slots` grows and a reference would not; -1
// means none.
std::int32_t HostCore::findSlot(std::string_view name) const {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].refused && slots[i].name == name) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

bool HostCore::nameTaken(std::string_view name) const {
  if (name == "writeconfig") {
    return true;
  }
  // A slot left over from an earlier load is not held, so its name is free to be registered again.
  if (const std::int32_t slot = findSlot(name);
      slot >= 0 && slots[static_cast<std::size_t>(slot)].held) {
    return true;
  }
  return std::any_of(commands.begin(), commands.end(),
                     [name](const auto &command) { return command->name == name; });
}

namespace {

// The number a text is, when it is one whole finite number ("60", "-2.5", "+1e3"), else none.
std::optional<double> numberIn(std::string_view text) {
  // `from_chars` accepts a leading minus but no plus, so the plus is taken off first.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  double number = 0.0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The parse must end exactly at the text's end, which turns down "60s" and "1 2". The finite
  // check is needed because `from_chars` also reads "inf" and "nan" as numbers.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

// The shortest text that reads back as `bound`.
std::string boundText(float bound) {
  // The shortest form of any `float` fits well within 32 characters, so the conversion cannot run
  // out of room.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), bound);
  return {text.data(), written.ptr};
}

// What a bounded variable takes, as the console says it ("a number from 0 to 60").
std::string boundsText(const CVarSlot &slot) {
  // Expects a slot with at least one bound: the last return takes it for granted that a maximum is
  // set.
  if (slot.hasMin && slot.hasMax) {
    return "a number from " + boundText(slot.min) + " to " + boundText(slot.max);
  }
  if (slot.hasMin) {
    return "a number of at least " + boundText(slot.min);
  }
  return "a number of at most " + boundText(slot.max);
}

} // namespace

std::optional<std::string> HostCore::admitted(const CVarSlot &slot, std::string value) {
  // Without bounds any text is taken as it is, numbers or not.
  if (!slot.hasMin && !slot.hasMax) {
    return value;
  }
  const std::optional<double> number = numberIn(value);
  if (!number) {
    return std::nullopt;
  }
  // With bounds 0 and 60, "75" becomes "60", "-2.5" becomes "0", and "60.0" stays "60.0" because
  // the text in range is kept. The bounds are widened to `double`, which is exact: a minimum of
  // 0.1F is slightly more than 0.1, so "0.1" counts as below it and gets the bound's text, again
  // "0.1".
  if (slot.hasMin && *number < static_cast<double>(slot.min)) {
    return boundText(slot.min);
  }
  if (slot.hasMax && *number > static_cast<double>(slot.max)) {
    return boundText(slot.max);
  }
  return value;
}

std::optional<std::string> HostCore::savedValue(std::string_view name) const {
  if (const auto found = config.find(name); found != config.end()) {
    return found->second;
  }
  if (savedSource) {
    // The source's answer is not stored in `config`, so it is asked again at each lookup until a
    // value is set or written.
    return savedSource(name);
  }
  return std::nullopt;
}

void HostCore::writeConfig() {
  for (const auto &slot : slots) {
    // Slots no longer held are written too, and entries without a slot are left in place, so the
    // settings of a plug-in that is not loaded survive a write.
    if (!slot.refused && slot.saveToConfig) {
      config.insert_or_assign(slot.name, slot.value);
    }
  }
  if (configListener) {
    configListener(config);
  }
}

hostsim::ConsoleOutcome HostCore::runConsoleLine(std::string_view line) {
  using Kind = hostsim::ConsoleOutcome::Kind;
  // No result means an unterminated quote, while an empty list means a line without words; the two
  // give different outcomes.
  std::optional<std::vector<std::string>> split = splitConsoleWords(line);
  if (!split) {
    return {Kind::Unreadable, "unterminated quote: the line is not run (close it with \")"};
  }
  std::vector<std::string> words = std::move(*split);
  if (words.empty()) {
    return {Kind::Empty, {}};
  }
  // A reference into `words`, whose contents are moved into the handler further down, so it must
  // not be read after a command has run.
  const std::string &name = words.front();
  if (name == "writeconfig") {
    writeConfig();
    return {Kind::WriteConfig, {}};
  }
  // Commands are looked up before variables: where both have the same name, the command runs.
  const auto command = std::find_if(commands.begin(), commands.end(),
                                    [&](const auto &entry) { return entry->name == name; });
  if (command != commands.end()) {
    // A copy, not a reference into the list: a handler that registers a command can grow the
    // list under it.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const std::shared_ptr<const Command> running = *command;
    // The call's detail is a view of the command's name. `running` is declared first and so
    // destroyed last, which keeps that name alive for the whole scope even if the handler drops
    // the registrations.
    const CallScope scope(*this, {PluginCall::Kind::Command, running->name, {}, true, 0});
    // The handler receives the command's own name as the first word and its arguments after it.
    callPlugin("the command", running->name, [&] { running->handler(std::move(words)); });
    return {Kind::Command, {}};
  }
  // A slot need not be held to be found, so a variable can be shown and set between two loads of
  // its plug-in.
  if (const std::int32_t slot = findSlot(name); slot >= 0) {
    auto &variable = slots[static_cast<std::size_t>(slot)];
    if (words.size() == 1) {
      std::string shown = variable.name + " = ";
      hostsim::quoting::trace::append(shown, variable.value);
      return {Kind::ShowVariable, std::move(shown)};
    }
    std::string value = std::move(words[1]);
    // Words after the name are joined with one space each, so an unquoted value of several words
    // is taken whole, but runs of spaces between the words shrink to one.
    for (std::size_t i = 2; i < words.size(); ++i) {
      value.push_back(' ');
      value.append(words[i]);
    }
    // `admitted` gets a copy, since the text as typed is still needed for the comparison and the
    // messages below.
    std::optional<std::string> taken = admitted(variable, value);
    if (!taken) {
      std::string refusal = variable.name + " takes " + boundsText(variable) + ": ";
      hostsim::quoting::trace::append(refusal, value);
      refusal += " is none; it stays ";
      hostsim::quoting::trace::append(refusal, variable.value);
      return {Kind::Refused, std::move(refusal)};
    }
    std::string message;
    // The two differ only when the number was clamped. A value taken as typed leaves the message
    // empty.
    if (*taken != value) {
      message = variable.name + " = ";
      hostsim::quoting::trace::append(message, *taken);
      // The value is known to be a number here, or `admitted` would have refused it. If it was not
      // below the minimum, it can only have been above the maximum.
      const bool belowMin = variable.hasMin && numberIn(value) < static_cast<double>(variable.min);
      message += " (";
      hostsim::quoting::trace::append(message, value);
      message += belowMin ? " is below its minimum)" : " is above its maximum)";
    }
    variable.value = std::move(*taken);
    return {Kind::SetVariable, std::move(message)};
  }
  return {Kind::Unknown, "unknown command: " + hostsim::quoting::shown(name)};
}

} // namespace hostimpl

namespace hostsim {

namespace {

// The host's own reference to its core, dropped after everything else the host holds.
struct ReleaseCore {
  // Gives up one reference instead of deleting: wrappers a plug-in still keeps hold theirs, and
  // the last of them frees the core.
  void operator()(hostimpl::HostCore *core) const noexcept { core->releaseCore(); }
};

} // namespace

// The order of the members matters: they are destroyed from last to first, so the core's owner,
// declared first, goes after both handles, whose wrappers release their own references to it.
struct Host::Impl {
  // Owned from the moment it exists: if making anything below throws, the core goes with it.
  std::unique_ptr<hostimpl::HostCore, ReleaseCore> owner{new hostimpl::HostCore()};
  hostimpl::HostCore *core = owner.get();
  std::shared_ptr<CVarManagerWrapper> console;
  std::shared_ptr<GameWrapper> game;

  Impl() {
    using hostimpl::WrapperFactory;
    using hostimpl::WrapperKind;
    // The release code of both handles is the host's: a plug-in dropping the last use of
    // either runs it.
    console = std::shared_ptr<CVarManagerWrapper>(
        new CVarManagerWrapper(
            WrapperFactory::make<CVarManagerWrapper>(core, WrapperKind::Console)),
        [](CVarManagerWrapper *wrapper) { delete wrapper; });
    game = std::shared_ptr<GameWrapper>(
        new GameWrapper(WrapperFactory::make<GameWrapper>(core, WrapperKind::Game)),
        [](GameWrapper *wrapper) { delete wrapper; });
    core->gameForTimeouts = game.get();
  }
  Impl(const Impl &) = delete;
  Impl &operator=(const Impl &) = delete;

  // The registrations go first, while the host is still attached, so code run by a callable's
  // destruction can still use its wrappers and have its breaches reported. Only then is the core
  // cut off and its listeners cleared.
  ~Impl() {
    dropRegistrations();
    core->attached = false;
    core->traceSink = nullptr;
    core->breachListener = nullptr;
    core->logListener = nullptr;
    core->configListener = nullptr;
    core->gameForTimeouts = nullptr;
    // Drops only the host's share. A plug-in that kept the handle keeps the wrapper, which from
    // now on finds the core detached.
    game.reset();
    console.reset();
  }

  // Not const: it empties the core's lists, though the core sits behind a pointer.
  void dropRegistrations() { // NOLINT(readability-make-member-function-const)
    // Moved out first: destroying a callable runs the plug-in's code, which must find the lists
    // already consistent.
    auto hooks = std::move(core->hooks);
    auto drawables = std::move(core->drawables);
    auto commands = std::move(core->commands);
    auto timeouts = std::move(core->timeouts);
    core->hooks.clear();
    core->drawables.clear();
    core->commands.clear();
    core->timeouts.clear();
    // Also done before the callables die, which happens when the locals above leave scope. Only
    // the claim on the name is given up; the slot keeps its value for the next load.
    for (auto &slot : core->slots) {
      slot.held = false;
    }
  }
};

Host::Host(ClockMode clock) : impl_(std::make_unique<Impl>()) {
  impl_->core->clockMode = clock;
  // Deep enough for a command run from a hook run from a driver's call: no event allocates.
  impl_->core->calls.reserve(8);
}

Host::~Host() = default;

std::shared_ptr<CVarManagerWrapper> Host::consoleHandle() const {
  return impl_->console;
}

std::shared_ptr<GameWrapper> Host::gameHandle() const {
  return impl_->game;
}

void Host::setSavedValue(std::string name, std::string value) {
  impl_->core->config.insert_or_assign(std::move(name), std::move(value));
}

std::optional<std::string> Host::savedValue(std::string_view name) const {
  return impl_->core->savedValue(name);
}

void Host::setSavedValueSource(std::function<std::optional<std::string>(std::string_view)> source) {
  impl_->core->savedSource = std::move(source);
}

const ConfigValues &Host::savedValues() const {
  return impl_->core->config;
}

void Host::onConfigWritten(std::function<void(const ConfigValues &)> listener) {
  impl_->core->configListener = std::move(listener);
}

ConsoleOutcome Host::enterConsoleLine(std::string_view line) {
  // Due timeouts run before the line, so it sees the state they leave behind.
  runDueTimeouts();
  return impl_->core->runConsoleLine(line);
}

const std::vector<std::string> &Host::consoleLog() const {
  return impl_->core->log;
}

void Host::clearConsoleLog() {
  impl_->core->log.clear();
}

void Host::onLogLine(std::function<void(std::string_view)> listener) {
  impl_->core->logListener = std::move(listener);
}

void Host::keepConsoleLog(bool keep) {
  impl_->core->keepLog = keep;
}

std::optional<std::string> Host::variableValue(std::string_view name) const {
  const std::int32_t slot = impl_->core->findSlot(name);
  if (slot < 0) {
    return std::nullopt;
  }
  return impl_->core->slots[static_cast<std::size_t>(slot)].value;
}

std::vector<std::string> Host::consoleNames() const {
  const auto &core = *impl_->core;
  std::vector<std::string> names{"writeconfig"};
  for (const auto &slot : core.slots) {
    // A hidden variable is missing from this list only; the console still finds it by its full
    // name.
    if (!slot.refused && slot.searchable) {
      names.push_back(slot.name);
    }
  }
  for (const auto &command : core.commands) {
    names.push_back(command->name);
  }
  // `unique` removes only neighbours that are equal, so the names must be sorted first. A name can
  // occur twice when a variable and a command share it.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Applies the same bounds as the console but reports no clamping: true means a value was stored,
// perhaps a bound instead of the one given. False leaves the variable unchanged.
bool Host::setVariableValue(std::string_view name, std::string value) {
  const std::int32_t slot = impl_->core->findSlot(name);
  if (slot < 0) {
    return false;
  }
  auto &variable = impl_->core->slots[static_cast<std::size_t>(slot)];
  std::optional<std::string> taken = hostimpl::HostCore::admitted(variable, std::move(value));
  if (!taken) {
    return false;
  }
  variable.value = std::move(*taken);
  return true;
}

void Host::refuseNextRegistration(std::string name) {
  impl_->core->refuseNext.insert(std::move(name));
}

void Host::setInGame(bool inGame) {
  impl_->core->inGame = inGame;
}

void Host::setGameStateValid(bool valid) {
  // Affects only game states fetched from now on: whether one is live is fixed in its handle when
  // it is handed out.
  impl_->core->gameStateValid = valid;
}

void Host::setBallValid(bool valid) {
  impl_->core->ballValid = valid;
}

void Host::setBallVelocity(Vector velocity) {
  // Read when the plug-in asks for it, so a live ball it already got in the running call reports
  // the new velocity too.
  impl_->core->ballVelocity = velocity;
}

bool Host::inGame() const {
  return impl_->core->inGame;
}

GameSwitches Host::game() const {
  const auto &core = *impl_->core;
  // The switches as they were set, not combined: the ball can be reported valid while the host is
  // not in a game, though a plug-in would then get no live one.
  return {core.inGame, core.gameStateValid, core.ballValid, core.ballVelocity};
}

void Host::raiseEvent(std::string_view eventName) {
  runDueTimeouts();
  auto &core = *impl_->core;
  // Only the hooks registered when the event was raised run; a hook dropped meanwhile does not.
  const std::size_t count = core.hooks.size();
  // With three hooks, one added by the first waits for the next event since `count` stays 3. If
  // the first drops all of them, the second bound ends the loop before it reads past the emptied
  // list.
  for (std::size_t i = 0; i < count && i < core.hooks.size(); ++i) {
    if (core.hooks[i]->eventName == eventName) {
      // This share keeps the hook, and the event name the call below refers to, alive if the
      // handler drops its own registration.
      const std::shared_ptr<const hostimpl::Hook> hook = core.hooks[i];
      const hostimpl::CallScope scope(
          core, {hostimpl::PluginCall::Kind::Hook, hook->eventName, {}, true, 0});
      hostimpl::callPlugin("the event", eventName, [&] { hook->handler(std::string(eventName)); });
    }
  }
}

void Host::drawFrame(Canvas &canvas) {
  runDueTimeouts();
  auto &core = *impl_->core;
  // Restored however the frame ends, also for a frame drawn from inside another.
  class FrameScope {
  public:
    // `framesDrawn` only grows, so no two frames share a number. A frame drawn inside frame 1 is
    // number 2, the outer one then becomes 1 again, and the next is 3. Zero stands for no frame,
    // as numbering starts at 1.
    FrameScope(hostimpl::HostCore &core, Canvas &canvas)
        : core_(core), outerCanvas_(std::exchange(core.frameCanvas, &canvas)),
          outerNumber_(std::exchange(core.frameNumber, ++core.framesDrawn)) {}
    FrameScope(const FrameScope &) = delete;
    FrameScope &operator=(const FrameScope &) = delete;
    ~FrameScope() {
      core_.frameCanvas = outerCanvas_;
      core_.frameNumber = outerNumber_;
    }

  private:
    hostimpl::HostCore &core_;
    Canvas *outerCanvas_;
    std::uint64_t outerNumber_;
  };
  const FrameScope scope(core, canvas);
  const std::size_t count = core.drawables.size();
  for (std::size_t i = 0; i < count && i < core.drawables.size(); ++i) {
    const std::shared_ptr<const GameWrapper::DrawableHandler> drawable = core.drawables[i];
    // Each drawable is a call of its own, so a game object got by one cannot be used by the next,
    // whereas canvas wrappers go by the number of the frame, which all of them share.
    const hostimpl::CallScope call(core, {hostimpl::PluginCall::Kind::Drawable, {}, {}, true, 0});
    hostimpl::callPlugin("a drawable in a frame", {}, [&] {
      (*drawable)(hostimpl::WrapperFactory::make<CanvasWrapper>(
          impl_->core, hostimpl::WrapperKind::Canvas, core.frameNumber));
    });
  }
}

Nanoseconds Host::now() const {
  return impl_->core->now();
}

// The clock never goes back: zero and negative steps are ignored, and so is any step on the steady
// clock. Moving it runs nothing; timeouts that come due wait for the next host event or
// `runDueTimeouts`.
void Host::advanceClock(Nanoseconds step) {
  if (impl_->core->clockMode == ClockMode::Manual && step > 0) {
    impl_->core->manualNow += step;
  }
}

std::size_t Host::runDueTimeouts() {
  auto &core = *impl_->core;
  // Every host event starts here, so a host with nothing pending must not even read the clock.
  if (core.timeouts.empty()) {
    return 0;
  }
  // A timeout set while these run waits for the next call, even one due at once: a plug-in
  // that re-arms itself without delay would otherwise hold the host in this loop for ever.
  const std::uint64_t setBefore = core.nextTimeoutOrder;
  std::size_t ran = 0;
  while (true) {
    // Read anew each round, so on the steady clock a timeout that comes due while an earlier
    // handler runs is still served by this call.
    const Nanoseconds now = core.now();
    auto due = core.timeouts.end();
    for (auto it = core.timeouts.begin(); it != core.timeouts.end(); ++it) {
      // Picks the earliest due time, and among equals the one set first. At time 6, with timeouts
      // due at 5 (order 2), 3 (order 4) and 3 (order 1), they run in the order 1, 4, 2. The list
      // is searched afresh each round because a handler may change it.
      if (it->order < setBefore && it->due <= now &&
          (due == core.timeouts.end() || it->due < due->due ||
           (it->due == due->due && it->order < due->order))) {
        due = it;
      }
    }
    if (due == core.timeouts.end()) {
      return ran;
    }
    if (core.traceSink) {
      // When it was due against when it ran: how late the driver let it be.
      std::array<char, 96> note{};
      const int length =
          std::snprintf(note.data(), note.size(), "timed step due at %.3f s runs at %.3f s",
                        static_cast<double>(due->due) / static_cast<double>(NanosecondsPerSecond),
                        static_cast<double>(now) / static_cast<double>(NanosecondsPerSecond));
      // `snprintf` returns the length the full text would need, or a negative number on failure,
      // so it is clamped to what the buffer can hold without its terminator: 0 to 95.
      const auto shown =
          static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(note.size()) - 1));
      traceNote(std::string_view(note.data(), shown));
    }
    // Taken out of the list before it runs: the handler may set timeouts, which can move the
    // elements, or run others in turn, which must not find this one again.
    const auto handler = std::move(due->handler);
    core.timeouts.erase(due);
    // Marks the handler's run, however it ends, for a timeout it sets in turn.
    class InTimeout {
    public:
      // The earlier value is kept and put back, so a timeout run from inside another does not
      // clear the flag while the outer one is still running. `SetTimeout` reads it to spot a
      // re-arming without delay.
      explicit InTimeout(bool &flag) : flag_(flag), outer_(std::exchange(flag, true)) {}
      InTimeout(const InTimeout &) = delete;
      InTimeout &operator=(const InTimeout &) = delete;
      ~InTimeout() { flag_ = outer_; }

    private:
      bool &flag_;
      bool outer_;
    };
    const InTimeout running(core.inTimeout);
    const hostimpl::CallScope call(core, {hostimpl::PluginCall::Kind::Timeout, {}, {}, true, 0});
    hostimpl::callPlugin("a timed step", {}, [&] { handler(core.gameForTimeouts); });
    ++ran;
  }
}

// A moment on the host's clock, not a delay; it lies in the past when a timeout is overdue. Under
// the manual clock, subtracting `now` gives the step that makes it due.
std::optional<Nanoseconds> Host::nextTimeoutDue() const {
  const auto &timeouts = impl_->core->timeouts;
  if (timeouts.empty()) {
    return std::nullopt;
  }
  return std::min_element(timeouts.begin(), timeouts.end(),
                          [](const auto &a, const auto &b) { return a.due < b.due; })
      ->due;
}

void Host::dropPluginRegistrations() {
  impl_->dropRegistrations();
}

Registrations Host::registrations() const {
  const auto &core = *impl_->core;
  return {core.hooks.size(), core.drawables.size(), core.commands.size(), core.timeouts.size()};
}

// Going through sets sorts the names and drops repeats: an event hooked twice is listed once here
// but counted twice by `registrations`.
RegisteredNames Host::registeredNames() const {
  const auto &core = *impl_->core;
  std::set<std::string, std::less<>> events;
  std::set<std::string, std::less<>> commands;
  std::set<std::string, std::less<>> variables;
  for (const auto &hook : core.hooks) {
    events.insert(hook->eventName);
  }
  for (const auto &command : core.commands) {
    commands.insert(command->name);
  }
  for (const auto &slot : core.slots) {
    // Slots are not filtered, so refused registrations and variables left from earlier loads are
    // listed as well.
    variables.insert(slot.name);
  }
  return {{events.begin(), events.end()},
          {commands.begin(), commands.end()},
          {variables.begin(), variables.end()}};
}

LiveWrappers Host::liveWrappers() const {
  LiveWrappers held;
  for (const WrapperKind kind : WrapperKinds) {
    held[kind] = impl_->core->live.at(static_cast<std::size_t>(kind)).load();
  }
  return held;
}

ContractBreaches Host::contractBreaches() const {
  return impl_->core->breaches;
}

void Host::onBreach(std::function<void(Breach, std::string_view)> listener) {
  impl_->core->breachListener = std::move(listener);
}

// Must be matched by `endPluginCall`. With `hostCallback` false, operations made directly in this
// call are counted as breaches and do nothing, but a callable the host runs beneath it is
// admitted, since only the innermost call is checked.
void Host::beginPluginCall(std::string what, bool hostCallback) {
  impl_->core->beginCall(
      {hostimpl::PluginCall::Kind::Driver, {}, std::move(what), hostCallback, 0});
}

void Host::endPluginCall() {
  // An end without a begin does nothing; popping an empty vector would be undefined behaviour.
  if (!impl_->core->calls.empty()) {
    impl_->core->endCall();
  }
}

// Unlike `registeredNames`, this still lists events whose hooks have since been dropped.
std::vector<std::string> Host::hookedEvents() const {
  const auto &hooked = impl_->core->everHooked;
  return {hooked.begin(), hooked.end()};
}

ContractBreaches Host::processContractBreaches() {
  ContractBreaches counted;
  for (const Breach breach : Breaches) {
    counted[breach] = hostimpl::processBreaches.at(static_cast<std::size_t>(breach))
                          .load(std::memory_order_relaxed);
  }
  return counted;
}

std::string Host::processLastBreach(Breach breach) {
  const std::lock_guard<std::mutex> hold(hostimpl::lastBreachesGuard);
  // The copy is made before the lock is released, so the caller never shares the string with a
  // thread recording a breach. It is empty if no such breach has happened.
  return hostimpl::lastBreaches.at(static_cast<std::size_t>(breach));
}

// An empty function turns tracing off, because callers test the sink before they build a line.
void Host::setTraceSink(std::function<void(std::string_view)> sink) {
  impl_->core->traceSink = std::move(sink);
}

void Host::traceNote(std::string_view note) {
  if (impl_->core->traceSink) {
    // The mark sets the driver's notes apart from breach lines, which start with "!".
    std::string line = "# ";
    line.append(note);
    impl_->core->traceSink(line);
  }
}

} // namespace hostsim
