// Goals: every goal is an attempt; a goal at a speed that has a tile unlocks and counts it.
#include <cmath>

#include "Velorim/LogChannel.h"
#include "Velorim/Saturating.h"
#include "Velorim/Velorim.h"

std::int32_t Velorim::tileForSpeed(float kph) {
  // Halfway cases away from zero, in single precision; NaN and infinities fail the range test.
  const float rounded = std::round(kph);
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
