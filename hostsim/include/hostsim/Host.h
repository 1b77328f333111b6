// The simulated host, as its driver sees it: what a test, the command-line host or the validator
// uses to run a plug-in without the game. The plug-in itself sees only the wrappers of the host
// interface; everything here is the other side of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"
#include "bakkesmod/wrappers/WrapperStructs.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/Export.h"

namespace hostsim {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds NanosecondsPerSecond = 1'000'000'000;

// Saved console variables by name, as the host's configuration keeps them.
using ConfigValues = std::map<std::string, std::string, std::less<>>;

// Counts indexed by a kind (`WrapperKind`, `Breach`), one entry per kind, so that a kind added
// to the enum and its names is counted, compared and summed everywhere without a new field.
template <typename Kind, std::size_t Kinds> struct CountsByKind {
  std::array<std::int64_t, Kinds> counts{};

  // Only the kinds given, the others zero: `ContractBreaches::of({{Breach::X, 1}})`.
  static constexpr CountsByKind of(std::initializer_list<std::pair<Kind, std::int64_t>> given) {
    CountsByKind table;
    for (const auto &[kind, count] : given) {
      table[kind] = count;
    }
    return table;
  }
  constexpr std::int64_t &operator[](Kind kind) {
    return counts.at(static_cast<std::size_t>(kind));
  }
  constexpr std::int64_t operator[](Kind kind) const {
    return counts.at(static_cast<std::size_t>(kind));
  }
  [[nodiscard]] constexpr std::int64_t total() const {
    std::int64_t sum = 0;
    for (const std::int64_t count : counts) {
      sum += count;
    }
    return sum;
  }
  // What was counted after `earlier`, kind by kind.
  friend constexpr CountsByKind operator-(const CountsByKind &later, const CountsByKind &earlier) {
    CountsByKind since;
    for (std::size_t i = 0; i < Kinds; ++i) {
      since.counts.at(i) = later.counts.at(i) - earlier.counts.at(i);
    }
    return since;
  }
  friend bool operator==(const CountsByKind &, const CountsByKind &) = default;
};

// What a wrapper stands for, as the host interface names it, in the order of its values.
using WrapperKind = hostimpl::WrapperKind;
inline constexpr std::array<WrapperKind, 5> WrapperKinds{WrapperKind::CVar, WrapperKind::Console,
                                                         WrapperKind::Game, WrapperKind::Actor,
                                                         WrapperKind::Canvas};
// The wrappers of a kind, as a count of them reads ("cvars 3").
constexpr std::string_view wrapperKindName(WrapperKind kind) {
  switch (kind) {
  case WrapperKind::CVar:
    return "cvars";
  case WrapperKind::Console:
    return "consoles";
  case WrapperKind::Game:
    return "games";
  case WrapperKind::Actor:
    return "actors";
  case WrapperKind::Canvas:
    return "canvases";
  }
  return "wrappers";
}

// How many host objects a plug-in holds right now, by wrapper kind.
using LiveWrappers = CountsByKind<WrapperKind, WrapperKinds.size()>;

// The contracts of the host interface a plug-in can break that the host notices: one for each
// tag of `host/` a call can break (see HostApi.h), plus the names and delays a registration must
// respect. The simulated host lets each breach pass harmlessly (a canvas past its frame draws
// nothing, a wrapper past its host reaches nothing, a call outside the host's callbacks is
// refused) but counts it, and traces it while a trace is on.
enum class Breach : std::uint8_t {
  // [inside a drawable only]: a canvas wrapper used after the frame it was handed out for.
  CanvasAfterItsFrame,
  // [any host callback]: a wrapper used after the host that handed it out was destroyed.
  WrapperAfterItsHost,
  // A timeout set again, from inside a timeout, with no delay.
  TimeoutRearmedAtZero,
  // [any host callback], [before onUnload returns]: a host operation called while the host runs
  // none of the plug-in's callbacks: from its destructor, from a static destructor as the module
  // unloads. Refused: it reaches nothing and registers nothing.
  OutsideAHostCallback,
  // [the call that got it]: a game object used after the host callback that got it returned.
  GameObjectAfterItsCall,
  // A console variable or command registered under a name already taken (by this plug-in, or by
  // the host's own "writeconfig"): the first registration stays, the second is refused.
  NameRegisteredTwice,
  // A console variable registered under a name config.cfg cannot hold (a blank, a quote, a
  // control character: see quoting::config::checkName): saved, it would not read back, so every
  // start would begin again from the default. Refused: the variable is null.
  NameConfigCannotHold,
};
inline constexpr std::array<Breach, 7> Breaches{
    Breach::CanvasAfterItsFrame,  Breach::WrapperAfterItsHost,    Breach::TimeoutRearmedAtZero,
    Breach::OutsideAHostCallback, Breach::GameObjectAfterItsCall, Breach::NameRegisteredTwice,
    Breach::NameConfigCannotHold};
// The breach as the trace names it ("canvas used after its frame").
constexpr std::string_view breachName(Breach breach) {
  switch (breach) {
  case Breach::CanvasAfterItsFrame:
    return "canvas used after its frame";
  case Breach::WrapperAfterItsHost:
    return "wrapper used after its host is gone";
  case Breach::TimeoutRearmedAtZero:
    return "timeout set again with no delay from its own run";
  case Breach::OutsideAHostCallback:
    return "host call outside a host callback";
  case Breach::GameObjectAfterItsCall:
    return "game object used after the call that got it";
  case Breach::NameRegisteredTwice:
    return "console name registered twice";
  case Breach::NameConfigCannotHold:
    return "variable name config.cfg cannot hold";
  }
  return "contract";
}
// The breach as a count of it reads ("3 canvas uses after their frame").
constexpr std::string_view breachCountName(Breach breach) {
  switch (breach) {
  case Breach::CanvasAfterItsFrame:
    return "canvas uses after their frame";
  case Breach::WrapperAfterItsHost:
    return "wrapper uses after their host";
  case Breach::TimeoutRearmedAtZero:
    return "timeouts set again with no delay from their own run";
  case Breach::OutsideAHostCallback:
    return "host calls outside a host callback";
  case Breach::GameObjectAfterItsCall:
    return "game object uses after the call that got them";
  case Breach::NameRegisteredTwice:
    return "console names registered twice";
  case Breach::NameConfigCannotHold:
    return "variable names config.cfg cannot hold";
  }
  return "contract breaches";
}

// What a plug-in did against the host interface's stated contracts, by breach.
using ContractBreaches = CountsByKind<Breach, Breaches.size()>;

// What a plug-in has registered and the host still keeps.
struct Registrations {
  std::size_t hooks = 0;
  std::size_t drawables = 0;
  std::size_t commands = 0;
  std::size_t pendingTimeouts = 0;
  friend bool operator==(const Registrations &, const Registrations &) = default;
};

// The names behind the registrations, each once and sorted: what a driver that knows nothing of
// the plug-in exercises it through.
struct RegisteredNames {
  std::vector<std::string> events;
  std::vector<std::string> commands;
  // Every variable registered on this host, refused ones included.
  std::vector<std::string> variables;
};

// The game as the driver has set it, for a driver that shows it.
struct GameSwitches {
  bool inGame = false;
  // The server's game state: a valid one, or none.
  bool gameStateValid = true;
  bool ballValid = true;
  Vector ballVelocity;
};

// What a console line did.
struct ConsoleOutcome {
  enum class Kind : std::uint8_t {
    Empty,
    Command,
    SetVariable,
    ShowVariable,
    WriteConfig,
    Unknown,
    // A quote left open: nothing ran.
    Unreadable,
    // A value the variable does not take (a text that is no number for a variable with a
    // minimum or a maximum): the variable keeps its value, and the message says why.
    Refused,
  };
  Kind kind = Kind::Empty;
  // The host's own answer, for a person at the console ("score = \"3\"", "unknown command:
  // foo"); empty when there is nothing to say.
  std::string message;
};

class HOSTSIM_API Host {
public:
  enum class ClockMode : std::uint8_t {
    // Time moves only when the driver says so: tests and the validator.
    Manual,
    // The platform's steady clock, counted from the host's start: real sessions.
    Steady,
  };

  explicit Host(ClockMode clock = ClockMode::Manual);
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;
  // Drops whatever a plug-in left registered. Wrappers a plug-in still holds stay valid as
  // objects but no longer reach this host.
  ~Host();

  // The two handles a host fills into a plug-in before `onLoad`. The host keeps one use of
  // each for itself; every call shares the same object.
  [[nodiscard]] std::shared_ptr<CVarManagerWrapper> consoleHandle() const;
  [[nodiscard]] std::shared_ptr<GameWrapper> gameHandle() const;

  // The configuration: what "writeconfig" stores and a registration restores.
  void setSavedValue(std::string name, std::string value);
  [[nodiscard]] std::optional<std::string> savedValue(std::string_view name) const;
  [[nodiscard]] const ConfigValues &savedValues() const;
  // Where a value that is not in the configuration is looked up, for a registration or for
  // `savedValue`: a saved file, read once, that the driver keeps. What it gives is not copied
  // into `savedValues()`, which holds what was set here and what "writeconfig" stored.
  void setSavedValueSource(std::function<std::optional<std::string>(std::string_view)> source);
  // Called after every "writeconfig" with the whole configuration, for a driver that keeps it
  // in a file.
  void onConfigWritten(std::function<void(const ConfigValues &)> listener);

  // The console. Like every host event, a line runs only after the timeouts already due.
  ConsoleOutcome enterConsoleLine(std::string_view line);
  [[nodiscard]] const std::vector<std::string> &consoleLog() const;
  void clearConsoleLog();
  // Called with every line a plug-in logs, as it is logged.
  void onLogLine(std::function<void(std::string_view)> listener);
  // Off: logged lines reach the listener and the trace but are not kept, so a long run (a
  // benchmark) neither grows the log nor pays for storing it. On by default.
  void keepConsoleLog(bool keep);
  [[nodiscard]] std::optional<std::string> variableValue(std::string_view name) const;
  // Sets a registered variable as the console would, within its minimum and maximum; false when
  // no such variable exists or it does not take the value (see CVarWrapper::setValue).
  bool setVariableValue(std::string_view name, std::string value);
  // The names a person can find at the console: every variable registered searchable and every
  // command, sorted, each once, plus the host's own "writeconfig". A variable registered with
  // `searchable` false is left out, as a host's console search leaves it out; it is set and shown
  // by its full name all the same.
  [[nodiscard]] std::vector<std::string> consoleNames() const;
  // The next registration of `name` is refused: it gives a wrapper whose `IsNull` is true.
  void refuseNextRegistration(std::string name);

  // The game.
  void setInGame(bool inGame);
  void setGameStateValid(bool valid);
  void setBallValid(bool valid);
  void setBallVelocity(Vector velocity);
  [[nodiscard]] bool inGame() const;
  [[nodiscard]] GameSwitches game() const;

  // Driving the plug-in's callables. The host's clock is an event loop: an event, a frame or a
  // console line first runs every timeout whose time has come, in due order, so however late
  // the driver is, a plug-in never sees an event before a step that was due ahead of it.
  void raiseEvent(std::string_view eventName);
  void drawFrame(Canvas &canvas);
  [[nodiscard]] Nanoseconds now() const;
  // Manual clock only: moves time on by `step`; runs nothing by itself (the next event or
  // `runDueTimeouts` does).
  void advanceClock(Nanoseconds step);
  // Runs every one-shot timeout that is due, earliest first; returns how many ran. One that a
  // running timeout sets waits for the next call, however soon it is due. A driver that waits
  // calls it at the time `nextTimeoutDue` names; the trace gets a line for each timeout run,
  // with when it was due and when it ran.
  std::size_t runDueTimeouts();
  // When the earliest pending timeout is due, if any.
  [[nodiscard]] std::optional<Nanoseconds> nextTimeoutDue() const;

  // What the host is doing while the plug-in's code runs, for the contracts that depend on it.
  // A driver that calls into a plug-in itself (onLoad, onUnload, deleteMe, the module's unload)
  // says so for the length of that call; the host does it for the callables it runs. `what`
  // names the call in a breach's description ("onLoad", "the module's unload"); a host callback
  // admits every operation its tags allow, any other call none. Calls made outside every such
  // scope are the driver's own and are not checked. Scopes nest; each begin has its end.
  void beginPluginCall(std::string what, bool hostCallback);
  void endPluginCall();

  // Every event name a plug-in hooked on this host, each once and sorted, hooks dropped since
  // included: a driver compares it with the events it raises (GameEvents.h).
  [[nodiscard]] std::vector<std::string> hookedEvents() const;

  // Everything a plug-in registered: hooks, drawables, commands and pending timeouts. A host
  // drops them after `onUnload` and before it releases the plug-in, so that it never calls into
  // a plug-in that is gone.
  void dropPluginRegistrations();
  [[nodiscard]] Registrations registrations() const;
  [[nodiscard]] LiveWrappers liveWrappers() const;
  [[nodiscard]] RegisteredNames registeredNames() const;
  // The breaches of the plug-in on this host so far.
  [[nodiscard]] ContractBreaches contractBreaches() const;
  // Called with every breach on this host as it is counted, and its description: the trace's
  // words after "! contract breach: " ("host call outside a host callback
  // (CVarManagerWrapper::log, from the module's unload)").
  void onBreach(std::function<void(Breach, std::string_view)> listener);
  // Every breach in this process, on any host: the only count of a wrapper used after its host
  // is gone.
  [[nodiscard]] static ContractBreaches processContractBreaches();
  // Where the last breach of `breach` in this process came from, on any host: the operation and
  // the call it was made from ("CVarManagerWrapper::log, from the module's unload"); empty
  // before the first.
  [[nodiscard]] static std::string processLastBreach(Breach breach);

  // The trace: one line per host operation a plug-in calls, in order. Off until a sink is set;
  // an empty function turns it off again.
  void setTraceSink(std::function<void(std::string_view)> sink);
  // A line of the driver's own in the trace (the trace shows it after a "# ").
  void traceNote(std::string_view note);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One call into a plug-in, from its start to its end, however it ends: see
// `Host::beginPluginCall`.
class PluginCallScope {
public:
  PluginCallScope(Host &host, std::string what, bool hostCallback) : host_(host) {
    host_.beginPluginCall(std::move(what), hostCallback);
  }
  PluginCallScope(const PluginCallScope &) = delete;
  PluginCallScope &operator=(const PluginCallScope &) = delete;
  ~PluginCallScope() { host_.endPluginCall(); }

private:
  Host &host_;
};

// What the host is calling the plug-in for right now ("the event \"NAME\"", "a drawable in a
// frame", "a timed step", "the command \"NAME\"", "onLoad", "onUnload"), the innermost
// call's; empty between calls. Made before each call, so that a crash report may read it.
// [any host callback; from a fatal-signal handler or an unhandled-exception filter]
HOSTSIM_API std::string_view pluginCallUnderWay() noexcept;

} // namespace hostsim
