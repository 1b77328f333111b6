// One host with the module under test, driven the way the checks need: the host's manual clock,
// the game's events, config.cfg on disk, and the overlay read back from a recorded frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/Canvas.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace hostsim::validate {

inline constexpr const char *GoalEvent = "Function TAGame.GameEvent_Soccar_TA.EventGoalScored";
inline constexpr const char *VehicleInputEvent = "Function TAGame.Car_TA.SetVehicleInput";
inline constexpr std::int32_t TileCount = 151;

// How one tile looks on the overlay.
struct TileLook {
  enum class Kind : std::uint8_t { Locked, Unlocked, Highlighted };
  Kind kind = Kind::Locked;
  // The green channel of an unlocked tile, the blue channel of a highlighted one.
  std::uint8_t channel = 0;
};

// The state of the plug-in as its overlay shows it.
struct OverlayView {
  std::array<TileLook, TileCount> tiles{};
  std::int64_t attempts = 0;
  // The highlighted tile, or -1.
  [[nodiscard]] std::int32_t highlighted() const;
};

// Reads a recorded overlay frame; empty, with the reason in `why`, when it is not the overlay
// of 151 tiles and an attempts line for a canvas of `size`.
std::optional<OverlayView> readOverlay(const std::vector<RecordingCanvas::Call> &calls,
                                       Vector2 size, std::string &why);

// The green an unlocked tile with `count` hits is drawn in.
std::uint8_t unlockedGreen(std::int32_t count);

// The ball speed in KPH that the sampler makes of a velocity, in the same single-precision steps.
float sampledKph(Vector velocity);
// The tile a goal at `kph` lands on, or -1.
std::int32_t tileFor(float kph);
// A velocity along x that samples as the whole speed `tile`.
Vector velocityForTile(std::int32_t tile);

class Rig {
public:
  // A fresh host whose configuration holds `saved`.
  Rig(std::filesystem::path module, const ConfigValues &saved);
  Rig(const Rig &) = delete;
  Rig &operator=(const Rig &) = delete;
  ~Rig();

  Host &host() { return *host_; }
  PluginSession &session() { return *session_; }

  void load() { session_->load(); }
  void unload() { session_->unload(); }
  // Moves the host's clock on in steps of at most 50 ms, running what falls due.
  void advance(double seconds);
  // Runs every timed step still pending (the read-back of the saved progress).
  void finishReadBack();
  void tick(Vector velocity);
  void goal() { host_->raiseEvent(GoalEvent); }
  void goalAt(std::int32_t tile);
  // The overlay of a 1920 x 1080 frame, drawn in a game whatever the game state is; fails when
  // the frame is not the overlay.
  std::optional<OverlayView> look(std::string &why);

private:
  std::filesystem::path module_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<PluginSession> session_;
};

} // namespace hostsim::validate
