// The simulated host's state behind the wrappers. Private to the host library.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TraceLine.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Host.h"

namespace hostimpl {

using hostsim::Nanoseconds;

// What an `ActorWrapper` stands for, in the low byte of its handle's object word; the trace
// names it. The bit above says whether the object was live when the host handed it out.
enum class ActorKind : std::uint8_t { GameState = 1, Ball = 2 };
constexpr std::uint64_t ActorLiveBit = 0x100;

struct CVarSlot {
  std::string name;
  std::string value;
  bool saveToConfig = true;
  // A registration the host refused: the wrapper's `IsNull` is true.
  bool refused = false;
  bool searchable = true;
  bool hasMin = false;
  float min = 0.0F;
  bool hasMax = false;
  float max = 0.0F;
  // Registered by the plug-in loaded now; a second registration of the name is a breach. The
  // slot itself stays across loads, with its value, as a host's console keeps it.
  bool held = false;
};

// What the host is doing while a plug-in's code runs: a callable it runs, or a call the driver
// makes into the plug-in (onLoad, deleteMe, the module's unload). Names its callable without
// owning it, so that running a hook costs no allocation.
struct PluginCall {
  enum class Kind : std::uint8_t { Driver, Hook, Drawable, Timeout, Command };
  Kind kind = Kind::Driver;
  // The hook's event or the command's name, alive while the callable runs.
  std::string_view detail;
  // The driver's own name for its call.
  std::string what;
  bool hostCallback = true;
  // Game objects carry the number of the call that got them.
  std::uint64_t serial = 0;

  [[nodiscard]] std::string describe() const;
};

struct Hook {
  std::string eventName;
  GameWrapper::EventHandler handler;
};

struct Command {
  std::string name;
  CVarManagerWrapper::NotifierHandler handler;
  std::string description;
};

struct Timeout {
  Nanoseconds due = 0;
  std::uint64_t order = 0;
  GameWrapper::TimeoutHandler handler;
};

// Shared by the `Host` and by every wrapper it hands out, so that a wrapper a plug-in keeps past
// the host's end (the module's console channel does) is still safe to copy and destroy.
struct HostCore {
  void retain(WrapperKind kind) noexcept;
  // Frees the core with its last reference.
  void release(WrapperKind kind) noexcept;
  void retainCore() noexcept;
  void releaseCore() noexcept;

  [[nodiscard]] bool tracing() const { return attached && static_cast<bool>(traceSink); }
  void emit(const TraceLine &line) const { traceSink(line.text()); }

  [[nodiscard]] Nanoseconds now() const;

  // Counts a breach by the plug-in's call of `operation`, here and for the whole process, and
  // traces it while the host is attached and a trace is on, naming the call it came from and
  // `detail`, what of the call broke it, when there is one.
  void breach(hostsim::Breach breach, std::string_view operation, std::string_view detail = {});
  // False, after counting the breach, when the host is gone or runs none of the plug-in's
  // callbacks: an operation tagged [any host callback] or [before onUnload returns] reaches
  // nothing then.
  bool admits(std::string_view operation) {
    if (!reachable(operation)) {
      return false;
    }
    if (!calls.empty() && !calls.back().hostCallback) {
      breach(hostsim::Breach::OutsideAHostCallback, operation);
      return false;
    }
    return true;
  }
  // The number of the call running now, for the game objects it gets; 0 for the driver's own.
  [[nodiscard]] std::uint64_t currentCall() const {
    return calls.empty() ? 0 : calls.back().serial;
  }
  // True while the call numbered `serial` runs (also beneath a call nested in it).
  [[nodiscard]] bool callRunning(std::uint64_t serial) const {
    return std::any_of(calls.begin(), calls.end(),
                       [serial](const PluginCall &call) { return call.serial == serial; });
  }
  void beginCall(PluginCall call) {
    call.serial = nextCallSerial++;
    calls.push_back(std::move(call));
  }
  void endCall() { calls.pop_back(); }
  // False, after counting the breach, when the host is gone: an operation reaches nothing then.
  bool reachable(std::string_view operation) {
    if (attached) {
      return true;
    }
    breach(hostsim::Breach::WrapperAfterItsHost, operation);
    return false;
  }

  hostsim::ContractBreaches breaches;
  std::function<void(hostsim::Breach, std::string_view)> breachListener;
  // The calls into the plug-in under way, innermost last.
  std::vector<PluginCall> calls;
  std::uint64_t nextCallSerial = 1;
  // Every event name hooked on this host.
  std::set<std::string, std::less<>> everHooked;
  // True while a timeout's handler runs.
  bool inTimeout = false;

  // Cleared when the `Host` is destroyed: from then on wrappers reach nothing.
  bool attached = true;

  std::atomic<std::int64_t> references{1};
  // The wrappers handed out and not yet destroyed, by `WrapperKind`.
  std::array<std::atomic<std::int64_t>, hostsim::WrapperKinds.size()> live{};

  hostsim::Host::ClockMode clockMode = hostsim::Host::ClockMode::Manual;
  Nanoseconds manualNow = 0;
  std::chrono::steady_clock::time_point steadyStart = std::chrono::steady_clock::now();

  std::vector<CVarSlot> slots;
  std::set<std::string, std::less<>> refuseNext;
  hostsim::ConfigValues config;
  std::function<std::optional<std::string>(std::string_view)> savedSource;
  std::function<void(const hostsim::ConfigValues &)> configListener;

  std::vector<std::string> log;
  bool keepLog = true;
  std::function<void(std::string_view)> logListener;

  // Held through shared pointers so that a callable that registers more while it runs does not
  // move the one that is running.
  std::vector<std::shared_ptr<const Hook>> hooks;
  std::vector<std::shared_ptr<const GameWrapper::DrawableHandler>> drawables;
  std::vector<std::shared_ptr<const Command>> commands;
  std::vector<Timeout> timeouts;
  std::uint64_t nextTimeoutOrder = 0;

  bool inGame = false;
  bool gameStateValid = true;
  bool ballValid = true;
  Vector ballVelocity;

  std::function<void(std::string_view)> traceSink;

  // The game wrapper timeouts receive; owned by the `Host`.
  GameWrapper *gameForTimeouts = nullptr;

  // The frame being drawn: its canvas, or null between frames, and its number. A canvas
  // wrapper carries the number of the frame it was handed out for and draws only while that
  // frame is drawn, so one a plug-in kept past its frame reaches nothing instead of a canvas
  // that is gone.
  hostsim::Canvas *frameCanvas = nullptr;
  std::uint64_t frameNumber = 0;
  std::uint64_t framesDrawn = 0;

  [[nodiscard]] std::int32_t findSlot(std::string_view name) const;
  // True when `name` is a command's, a held variable's or the host's own.
  [[nodiscard]] bool nameTaken(std::string_view name) const;
  // The text `slot` takes for `value`: a variable with a minimum or a maximum takes a number
  // and clamps it to them (a number in range keeps its text, one past a bound becomes that
  // bound's shortest text); none when it takes no text that is no number.
  [[nodiscard]] static std::optional<std::string> admitted(const CVarSlot &slot, std::string value);
  hostsim::ConsoleOutcome runConsoleLine(std::string_view line);
  // The configuration's value of `name`, or else the saved source's.
  [[nodiscard]] std::optional<std::string> savedValue(std::string_view name) const;
  void writeConfig();
};

} // namespace hostimpl
