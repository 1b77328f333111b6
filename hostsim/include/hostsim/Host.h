// The simulated host, as its driver sees it: what a test, the command-line host or the validator
// uses to run a plug-in without the game. The plug-in itself sees only the wrappers of the host
// interface; everything here is the other side of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/WrapperStructs.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/Export.h"

namespace hostsim {

using Nanoseconds = std::int64_t;
constexpr Nanoseconds NanosecondsPerSecond = 1'000'000'000;

// Saved console variables by name, as the host's configuration keeps them.
using ConfigValues = std::map<std::string, std::string, std::less<>>;

// How many host objects a plug-in holds right now, by wrapper class.
struct LiveWrappers {
  std::int64_t cvars = 0;
  std::int64_t consoles = 0;
  std::int64_t games = 0;
  std::int64_t actors = 0;
  std::int64_t canvases = 0;
  friend bool operator==(const LiveWrappers &, const LiveWrappers &) = default;
};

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

// What a plug-in did against the host interface's stated contracts, by contract. The simulated
// host lets each breach pass (a canvas past its frame draws nothing, a wrapper past its host
// reaches nothing) but counts it, and traces it while a trace is on.
struct ContractBreaches {
  // A canvas wrapper used after the frame it was handed out for.
  std::int64_t canvasAfterItsFrame = 0;
  // A wrapper used after the host that handed it out was destroyed.
  std::int64_t wrapperAfterItsHost = 0;
  // A timeout set again, from inside a timeout, with no delay.
  std::int64_t timeoutRearmedAtZero = 0;
  [[nodiscard]] std::int64_t total() const {
    return canvasAfterItsFrame + wrapperAfterItsHost + timeoutRearmedAtZero;
  }
  friend bool operator==(const ContractBreaches &, const ContractBreaches &) = default;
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
  };
  Kind kind = Kind::Empty;
  // The host's own answer, for a person at the console ("velorim_shots = \"3\"",
  // "unknown command: foo"); empty when there is nothing to say.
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
  // Sets a registered variable as the console would; false when no such variable exists.
  bool setVariableValue(std::string_view name, std::string value);
  // The names a person can type at the console: every registered variable and command, sorted,
  // each once, plus the host's own "writeconfig".
  [[nodiscard]] std::vector<std::string> consoleNames() const;
  // The next registration of `name` is refused: it gives a wrapper whose `IsNull` is true.
  void refuseNextRegistration(std::string name);

  // The game.
  void setInGame(bool inGame);
  void setGameStateValid(bool valid);
  void setBallValid(bool valid);
  void setBallVelocity(Vector velocity);
  [[nodiscard]] bool inGame() const;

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

  // Everything a plug-in registered: hooks, drawables, commands and pending timeouts. A host
  // drops them after `onUnload` and before it releases the plug-in, so that it never calls into
  // a plug-in that is gone.
  void dropPluginRegistrations();
  [[nodiscard]] Registrations registrations() const;
  [[nodiscard]] LiveWrappers liveWrappers() const;
  [[nodiscard]] RegisteredNames registeredNames() const;
  // The breaches of the plug-in on this host so far.
  [[nodiscard]] ContractBreaches contractBreaches() const;
  // Every breach in this process, on any host: the only count of a wrapper used after its host
  // is gone.
  [[nodiscard]] static ContractBreaches processContractBreaches();

  // The trace: one line per host operation a plug-in calls, in order. Off until a sink is set;
  // an empty function turns it off again.
  void setTraceSink(std::function<void(std::string_view)> sink);
  // A line of the driver's own in the trace (the trace shows it after a "# ").
  void traceNote(std::string_view note);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace hostsim
