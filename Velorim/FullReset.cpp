// The "velorim_fullreset" command: every tile locked, every count and the attempts at zero.
#include <algorithm>

#include "Velorim/LogChannel.h"
#include "Velorim/Velorim.h"

void Velorim::clearAllProgress() {
  std::fill(unlockedSpeeds.begin(), unlockedSpeeds.end(), false);
  std::fill(tileCounts.begin(), tileCounts.end(), 0);
  shotCounter = 0;
  // The reset is the player's word on every saved value: nothing from before it may come back,
  // from a read-back still pending or from counts left behind in `velorim_counts`.
  savedValuesRead = SavedValuesRead{true, true, true};
  heldAttempts = 0;

  if (present(speedsCvar)) {
    writeUnlockedSpeeds();
  }
  if (present(countsCvar)) {
    writeTileCounts();
  }
  if (present(shotsCvar)) {
    shotsCvar->setValue("0");
  }
  saveConfig();
  velorim::logMessage("Velorim fully reset!");
}
