// The simulated host's state behind the wrappers. Private to the host library.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
enum class ActorKind : std::uint32_t { GameState = 1, Ball = 2 };
constexpr std::uint64_t ActorLiveBit = 0x100;

struct CVarSlot {
  std::string name;
  std::string value;
  bool saveToConfig = true;
  // A registration the host refused: the wrapper's `IsNull` is true.
  bool refused = false;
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
  // traces it while the host is attached and a trace is on.
  void breach(hostsim::Breach breach, std::string_view operation);
  // False, after counting the breach, when the host is gone: an operation reaches nothing then.
  bool reachable(std::string_view operation) {
    if (attached) {
      return true;
    }
    breach(hostsim::Breach::WrapperAfterItsHost, operation);
    return false;
  }

  hostsim::ContractBreaches breaches;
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
  hostsim::ConsoleOutcome runConsoleLine(std::string_view line);
  void writeConfig();
};

} // namespace hostimpl
