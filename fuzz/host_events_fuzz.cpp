// A byte stream turned into host events (ticks with any velocity bits, goals, frames, resets,
// hand-edited variables, console lines, the game switching, time, restarts) driving the plug-in
// in process. After every event: both sequences hold 151 entries, the last tile is NoTile or a
// tile, the highlight lies in 0..3, a goal adds exactly one attempt, and after the plug-in's
// "writeconfig" every variable it wrote last holds the state in memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzSteadyClock.h"
#include "Velorim/SavedState.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "support/VelorimProbe.h"

extern "C" {
BakkesMod::Plugin::PluginHandle *getPlugin();
void deleteMe();
}

using velorim::fuzzing::require;

namespace {

// The order is shared: an index into this array also picks the entry of trusted_ and of the texts
// built in savedHoldsMemory, so all three must change together.
constexpr const char *Names[] = {"velorim_speeds", "velorim_shots", "velorim_counts"};

// Hands out the fuzzer's bytes front to back. Reading past the end yields zeros instead of
// failing, so an event cut short by the end of the input still runs.
class Input {
public:
  Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  [[nodiscard]] bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Takes four bytes, highest first, as the bits of a float: 3F 80 00 00 gives 1.0. Since no
  // pattern is filtered, NaN, infinities and denormals come out too.
  float floatBits() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      bits = (bits << 8) | byte();
    }
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // One length byte, then up to that many characters (0 to 255). It stops at the end of the input
  // rather than padding with zeros.
  std::string text() {
    const std::size_t length = byte();
    std::string out;
    for (std::size_t i = 0; i < length && !empty(); ++i) {
      out.push_back(static_cast<char>(byte()));
    }
    return out;
  }

private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Owns the simulated host and drives one plug-in object at a time through load, events and unload.
// The host's callbacks only set flags here; the checks run once the event is over.
class Session {
public:
  Session() {
    host_.onConfigWritten([this](const hostsim::ConfigValues &) { configWritten_ = true; });
    host_.setTraceSink([this](std::string_view line) {
      constexpr std::string_view SetValue = "CVarWrapper::setValue ";
      // Only the plug-in's own writes through a CVarWrapper mark a variable as comparable with
      // memory.
      if (line.substr(0, SetValue.size()) != SetValue) {
        return;
      }
      const std::string_view rest = line.substr(SetValue.size());
      for (std::size_t i = 0; i < 3; ++i) {
        const std::string_view name = Names[i];
        // The blank after the name is required so that a longer name with the same beginning does
        // not match; the size test keeps the index in range.
        if (rest.substr(0, name.size()) == name && rest.size() > name.size() &&
            rest[name.size()] == ' ') {
          trusted_[i] = true;
        }
      }
    });
    load();
  }
  // The callbacks given to host_ capture this, so a copy's host would still set the flags of the
  // original.
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  // Runs while host_ is still alive, so every input ends with the checks of a full unload.
  ~Session() { unload(); }

  void run(Input &input) {
    while (!input.empty()) {
      step(input);
    }
  }

private:
  void load() {
    plugin_ = static_cast<Velorim *>(getPlugin()->get());
    plugin_->consoleHandle = host_.consoleHandle();
    plugin_->gameHandle = host_.gameHandle();
    plugin_->onLoad();
    // Cleared after onLoad, so writes made while loading do not count: a variable is compared only
    // once a later setValue names it.
    for (bool &trusted : trusted_) {
      trusted = false;
    }
    invariants();
  }

  void unload() {
    if (plugin_ == nullptr) {
      return;
    }
    // Reset first, so that only a config write during onUnload satisfies the check below.
    configWritten_ = false;
    plugin_->onUnload();
    host_.dropPluginRegistrations();
    require(configWritten_, "onUnload issued no writeconfig");
    // Must come before deleteMe, because the comparison reads the state of the live plug-in
    // object.
    savedHoldsMemory();
    plugin_ = nullptr;
    deleteMe();
  }

  void step(Input &input) {
    VelorimProbe probe{*plugin_};
    configWritten_ = false;
    const std::int32_t attemptsBefore = probe.shotCounter();
    bool goal = false;
    // Every step uses up at least this byte, which is what ends the loop in run. Ticks and the
    // passing of time have two of the twelve values each, so they come up more often.
    switch (input.byte() % 12) {
    case 0:
    case 1: {
      // Braces fix the reading order as X, Y, Z; plain call arguments could be evaluated in any
      // order.
      const Vector velocity{input.floatBits(), input.floatBits(), input.floatBits()};
      host_.setBallVelocity(velocity);
      // 0 to 2.55 s pass before the tick. Only the steady clock moves here, not the host's.
      velorim::fuzzing::advanceSteadyClock(static_cast<std::int64_t>(input.byte()) * 10'000'000);
      hostsim::raiseVehicleInput(host_);
      break;
    }
    case 2:
      hostsim::raiseGoal(host_);
      goal = true;
      break;
    case 3: {
      // Sides run from 0 to 4080 in steps of 16, so empty canvases are drawn too.
      const int width = static_cast<int>(input.byte()) * 16;
      const int height = static_cast<int>(input.byte()) * 16;
      hostsim::RecordingCanvas canvas(Vector2{width, height});
      host_.drawFrame(canvas);
      break;
    }
    case 4:
      host_.enterConsoleLine("velorim_fullreset " + input.text());
      break;
    case 5: {
      const std::size_t variable = input.byte() % 3;
      host_.setVariableValue(Names[variable], input.text());
      // Cleared after the call, so a trace line seen during it cannot leave the mark set.
      trusted_[variable] = false;
      break;
    }
    case 6: {
      const std::string line = input.text();
      host_.enterConsoleLine(line);
      // A console line may set any variable.
      for (bool &trusted : trusted_) {
        trusted = false;
      }
      configWritten_ = false;
      break;
    }
    case 7: {
      const std::uint8_t which = input.byte();
      // The top bit is the new state and the remainder picks the switch: 0x81 is 129, remainder 0,
      // so the player is put in a game.
      const bool on = (which & 0x80U) != 0;
      if (which % 3 == 0) {
        host_.setInGame(on);
      } else if (which % 3 == 1) {
        host_.setGameStateValid(on);
      } else {
        host_.setBallValid(on);
      }
      break;
    }
    case 8:
    case 9: {
      const std::int64_t step = static_cast<std::int64_t>(input.byte()) * 20'000'000;
      host_.advanceClock(step);
      // Both clocks advance by the same step, up to 5.1 s, before the timeouts run, so the plug-in
      // sees them agree on the time passed.
      velorim::fuzzing::advanceSteadyClock(step);
      host_.runDueTimeouts();
      break;
    }
    case 10: {
      // A restart, perhaps with a variable the host refuses.
      const std::uint8_t how = input.byte();
      unload();
      // One restart in four meets a refusal: 4 gives (4 / 4) % 3 = 1, so velorim_shots is refused.
      if (how % 4 == 0) {
        host_.refuseNextRegistration(Names[(how / 4) % 3]);
      }
      load();
      // load has already checked the new object, and probe was made for the one unload released,
      // so the checks after the switch are skipped.
      return;
    }
    default: {
      // A saved value as if config.cfg had been edited, taken up at the next restart.
      const std::size_t variable = input.byte() % 3;
      host_.setSavedValue(Names[variable], input.text());
      break;
    }
    }
    invariants();
    if (goal) {
      // Widened to 64 bits so that adding one at 2147483647 does not overflow; there the count is
      // expected to stay put.
      const std::int64_t expected = std::min<std::int64_t>(
          std::int64_t{attemptsBefore} + 1, std::numeric_limits<std::int32_t>::max());
      require(probe.shotCounter() == expected, [&] {
        return "a goal took the attempts from " + std::to_string(attemptsBefore) + " to " +
               std::to_string(probe.shotCounter());
      });
    }
    if (configWritten_) {
      savedHoldsMemory();
    }
  }

  void invariants() {
    VelorimProbe probe{*plugin_};
    require(probe.unlockedSpeeds().size() == 151, [&] {
      return "unlockedSpeeds holds " + std::to_string(probe.unlockedSpeeds().size()) + " flags";
    });
    require(probe.tileCounts().size() == 151, [&] {
      return "tileCounts holds " + std::to_string(probe.tileCounts().size()) + " counts";
    });
    require(probe.lastScoredSpeed() >= -1 && probe.lastScoredSpeed() <= 150,
            [&] { return "lastScoredSpeed is " + std::to_string(probe.lastScoredSpeed()); });
    // Written as what must hold, so a NaN, which fails both comparisons, is reported as well.
    require(probe.highlightTimer() >= 0.0F && probe.highlightTimer() <= 3.0F,
            [&] { return "highlightTimer is " + std::to_string(probe.highlightTimer()); });
  }

  // Every variable whose value is the plug-in's own last write holds the state in memory.
  void savedHoldsMemory() {
    VelorimProbe probe{*plugin_};
    const std::string texts[] = {velorim::saved::encodeFlags(probe.unlockedSpeeds()),
                                 std::to_string(probe.shotCounter()),
                                 velorim::saved::encodeCounts(probe.tileCounts())};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!trusted_[i]) {
        continue;
      }
      const auto saved = host_.savedValue(Names[i]);
      require(saved.has_value() && *saved == texts[i], [&] {
        return std::string(Names[i]) + " was saved as \"" + saved.value_or("<nothing>") +
               "\", memory holds \"" + texts[i] + "\"";
      });
    }
  }

  hostsim::Host host_;
  Velorim *plugin_ = nullptr;
  bool configWritten_ = false;
  bool trusted_[3] = {false, false, false};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input input(data, size);
  // A fresh host and plug-in for each input; even an empty one exercises a load and an unload.
  Session session;
  session.run(input);
  return 0;
}
