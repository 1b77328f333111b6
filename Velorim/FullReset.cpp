// The "velorim_fullreset" command: every tile locked, every count and the attempts at zero.
#include <algorithm>

#include "LogChannel.h"
#include "Velorim.h"

void Velorim::clearAllProgress() {
  std::fill(unlockedSpeeds.begin(), unlockedSpeeds.end(), false);
  std::fill(tileCounts.begin(), tileCounts.end(), 0);
  shotCounter = 0;
  // The reset is the player's word on every saved value: nothing from before it may come back,
  // from a read-back still pending or from counts left behind in `velorim_counts`.
  savedValuesRead = SavedValuesRead{true, true, true};
  heldAttempts = 0;

  // The cleared texts are written out anew on every reset, never kept in a function-local
  // static: under MinGW the first thread-safe initialisation of such a static takes a
  // thread-local storage index from the statically linked winpthreads, which nothing frees when
  // the DLL unloads, so each load that reset cost the host process one index until it ran out
  // (about a thousand loads). The module keeps no guarded static for that reason.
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
