// The "velorim_fullreset" command: every tile locked, every count and the attempts at zero.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LogChannel.h"
#include "SavedState.h"
#include "Velorim.h"

namespace {

// What a reset writes never changes: a full grid of locked flags and of zero counts. Made on
// the first reset and copied from then on, so that a reset costs a copy of each text rather
// than writing 151 flags and 151 counts anew.
const std::string &clearedSpeedsText() {
  static const std::string text =
      velorim::saved::encodeFlags(std::vector<bool>(Velorim::TileCount, false));
  return text;
}

const std::string &clearedCountsText() {
  static const std::string text =
      velorim::saved::encodeCounts(std::vector<std::int32_t>(Velorim::TileCount, 0));
  return text;
}

} // namespace

void Velorim::clearAllProgress() {
  std::fill(unlockedSpeeds.begin(), unlockedSpeeds.end(), false);
  std::fill(tileCounts.begin(), tileCounts.end(), 0);
  shotCounter = 0;
  // The reset is the player's word on every saved value: nothing from before it may come back,
  // from a read-back still pending or from counts left behind in `velorim_counts`.
  savedValuesRead = SavedValuesRead{true, true, true};
  heldAttempts = 0;

  // The grid is always whole once loaded; the texts are worked out only if it is not.
  if (present(speedsCvar)) {
    speedsCvar->setValue(unlockedSpeeds.size() == TileCount ? clearedSpeedsText()
                                                            : encodeUnlockedSpeeds());
  }
  if (present(countsCvar)) {
    countsCvar->setValue(tileCounts.size() == TileCount ? clearedCountsText() : encodeTileCounts());
  }
  if (present(shotsCvar)) {
    shotsCvar->setValue("0");
  }
  saveConfig();
  velorim::logMessage("Velorim fully reset!");
}
