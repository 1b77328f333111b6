// Velorim's overlay as the validator reads it back from a recorded frame, and the sampler's
// arithmetic, predicted in the same single-precision steps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/Canvas.h"
#include "hostsim/validator/Rig.h"

namespace hostsim::validate {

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
inline Vector velocityForTile(std::int32_t tile) {
  return velocityForKph(static_cast<double>(tile));
}

// The overlay of a 1920 x 1080 frame, drawn in a game whatever the game state is; empty, with the
// reason in `why`, when the frame is not the overlay.
std::optional<OverlayView> look(Rig &rig, std::string &why);

} // namespace hostsim::validate
