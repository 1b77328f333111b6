// Goals: every goal is an attempt; a goal at a speed that has a tile unlocks and counts it.
#include <cmath>

#include "LogChannel.h"
#include "Saturating.h"
#include "Velorim.h"

namespace {

// Rounds halfway cases away from zero, in single precision. Written out rather than left to
// std::round: the MinGW run-time's roundf adds one half and truncates, which turns the largest
// float below 0.5 into 1. Subtracting the truncated value is exact, so the comparison sees the
// true fraction; NaN stays NaN and an infinity stays infinite.
float roundHalfAwayFromZero(float value) {
  const float whole = std::trunc(value);
  return std::fabs(value - whole) >= 0.5F ? whole + std::copysign(1.0F, value) : whole;
}

} // namespace

std::int32_t Velorim::tileForSpeed(float kph) {
  // NaN and infinities fail the range test.
  const float rounded = roundHalfAwayFromZero(kph);
  if (!(rounded >= 0.0F && rounded <= static_cast<float>(MaxTileSpeed))) {
    return NoTile;
  }
  return static_cast<std::int32_t>(rounded);
}

// The name comes by value, as the hook's handlers take it; the handler has no use for it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Velorim::onGoalScored(std::string /*eventName*/) {
  shotCounter = velorim::saturatingAdd(shotCounter, 1);
  heldAttempts = velorim::saturatingAdd(heldAttempts, 1);
  const std::int32_t tile = tileForSpeed(currentBallSpeed);
  if (tile == NoTile) {
    return;
  }
  const auto index = static_cast<std::size_t>(tile);

  // Writes of a variable whose saved value is not read back yet are held: the read-back merges
  // this goal in and writes then (see `readBackUnlockedSpeeds` and its siblings).
  if (present(speedsCvar)) {
    if (!unlockedSpeeds[index]) {
      unlockedSpeeds[index] = true;
      if (savedValuesRead.speeds) {
        writeUnlockedSpeeds();
        velorim::logMessage("Unlocked speed: {} KPH", tile);
      }
    }
    tileCounts[index] = velorim::saturatingAdd(tileCounts[index], 1);
    if (present(countsCvar) && savedValuesRead.counts) {
      writeTileCounts();
      saveConfig();
      velorim::logMessage("Updated and saved repetition count for {} KPH", tile);
    }
  }
  if (present(shotsCvar) && savedValuesRead.shots) {
    writeShotCounter();
    saveConfig();
    velorim::logMessage("Shot counter saved: {}", shotCounter);
  }

  lastScoredSpeed = tile;
  highlightTimer = HighlightSeconds;
}
