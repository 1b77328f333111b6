// Load and unload: the registrations, the timed read-back of the saved progress and the save on
// the way out.
#include "Velorim.h"

#include <algorithm>
#include <utility>

#include "LogChannel.h"
#include "Saturating.h"
#include "SavedState.h"

namespace {

constexpr const char *GoalEvent = "Function TAGame.GameEvent_Soccar_TA.EventGoalScored";
constexpr const char *VehicleInputEvent = "Function TAGame.Car_TA.SetVehicleInput";

std::shared_ptr<CVarWrapper> registerVariable(CVarManagerWrapper &console, const char *name,
                                              const char *defaultValue, const char *description) {
  CVarWrapper registered =
      console.registerCvar(name, defaultValue, description, true, false, 0.0F, false, 0.0F, true);
  return std::make_shared<CVarWrapper>(registered);
}

} // namespace

void Velorim::sizeUnlockedSpeeds() {
  unlockedSpeeds.resize(TileCount, false);
}

void Velorim::sizeTileCounts() {
  tileCounts.resize(TileCount, 0);
}

void Velorim::onLoad() {
  lastTickTime = velorim::readSteadyClock();
  velorim::sharedConsoleHandle = consoleHandle;
  velorim::logMessage("Velorim Plugin Loaded!");

  sizeUnlockedSpeeds();
  sizeTileCounts();

  speedsCvar = registerVariable(*consoleHandle, "velorim_speeds", "", "Stores speeds achieved");
  shotsCvar = registerVariable(*consoleHandle, "velorim_shots", "0", "Shot attempts counter");
  countsCvar = registerVariable(*consoleHandle, "velorim_counts", "", "Stores tile hit counts");

  consoleHandle->registerNotifier(
      "velorim_fullreset",
      [this](const std::vector<std::string> & /*words*/) { clearAllProgress(); },
      "Fully resets speeds, counts, and attempts", 0);

  // The goal handler gets its own copy of the name; the sampler, on the hot path, takes it over.
  gameHandle->HookEvent(GoalEvent,
                        [this](const std::string &eventName) { onGoalScored(eventName); });
  gameHandle->HookEvent(VehicleInputEvent,
                        [this](std::string eventName) { onVehicleInput(std::move(eventName)); });
  gameHandle->RegisterDrawable([this](CanvasWrapper canvas) { renderOverlay(std::move(canvas)); });

  gameHandle->SetTimeout([this](GameWrapper * /*game*/) { initializeSpeedTiles(); }, 2.0F);
  gameHandle->SetTimeout([this](GameWrapper * /*game*/) { loadShotCounter(); }, 2.5F);
  gameHandle->SetTimeout([this](GameWrapper * /*game*/) { loadTileCounts(); }, 3.0F);

  velorim::logMessage("Velorim fully initialized!");
}

void Velorim::initializeSpeedTiles() {
  velorim::logMessage("Initializing SpeedTiles and loading CVars...");
  if (unlockedSpeeds.empty()) {
    sizeUnlockedSpeeds();
  }
  if (tileCounts.empty()) {
    sizeTileCounts();
  }

  if (present(speedsCvar)) {
    const std::string text = speedsCvar->getStringValue();
    if (text.empty()) {
      velorim::logMessage("No previous speeds found.");
    }
    readBackUnlockedSpeeds(text);
  } else {
    // An absent variable has no saved value to wait for and takes no write: unload has nothing
    // to catch up for it.
    savedValuesRead.speeds = true;
  }
  if (present(countsCvar)) {
    const std::string text = countsCvar->getStringValue();
    if (text.empty()) {
      velorim::logMessage("No previous tile counts found.");
    }
    readBackTileCounts(text);
  } else {
    savedValuesRead.counts = true;
  }
}

void Velorim::loadShotCounter() {
  if (!present(shotsCvar)) {
    savedValuesRead.shots = true;
    return;
  }
  readBackShotCounter(shotsCvar->getIntValue());
}

void Velorim::loadTileCounts() {
  if (!present(countsCvar)) {
    return;
  }
  const std::string text = countsCvar->getStringValue();
  if (text.empty()) {
    velorim::logMessage("No previous speed counts found. Starting fresh.");
    readBackTileCounts(text);
    return;
  }
  if (readBackTileCounts(text)) {
    velorim::logMessage("Loaded speed counts from CVar.");
  }
}

void Velorim::readBackUnlockedSpeeds(const std::string &text) {
  if (savedValuesRead.speeds) {
    if (!text.empty()) {
      decodeUnlockedSpeeds(text);
    }
    return;
  }
  savedValuesRead.speeds = true;
  // Every flag set now was unlocked by a goal since load. The saved text is read into locked
  // tiles, as if no goal had come yet: a flag the text does not reach (an empty or short text)
  // is then still a held unlock that has to be written and logged.
  const std::vector<bool> unlockedSinceLoad = unlockedSpeeds;
  std::fill(unlockedSpeeds.begin(), unlockedSpeeds.end(), false);
  if (!text.empty()) {
    decodeUnlockedSpeeds(text);
  }
  std::vector<std::int32_t> newlyUnlocked;
  for (std::int32_t tile = 0; tile < TileCount; ++tile) {
    const auto index = static_cast<std::size_t>(tile);
    if (unlockedSinceLoad[index] && !unlockedSpeeds[index]) {
      unlockedSpeeds[index] = true;
      newlyUnlocked.push_back(tile);
    }
  }
  if (newlyUnlocked.empty() || !present(speedsCvar)) {
    return;
  }
  writeUnlockedSpeeds();
  for (const std::int32_t tile : newlyUnlocked) {
    velorim::logMessage("Unlocked speed: {} KPH", tile);
  }
}

bool Velorim::readBackTileCounts(const std::string &text) {
  CountsReading reading;
  if (savedValuesRead.counts) {
    if (!text.empty()) {
      reading = decodeTileCountsLogged(text);
    }
    return reading.rejectedField == 0;
  }
  savedValuesRead.counts = true;
  // Every count now was scored since load.
  const std::vector<std::int32_t> countedSinceLoad = tileCounts;
  if (!text.empty()) {
    reading = decodeTileCountsLogged(text);
  }
  const bool anyCounted = std::any_of(countedSinceLoad.begin(), countedSinceLoad.end(),
                                      [](std::int32_t count) { return count != 0; });
  if (!anyCounted) {
    return reading.rejectedField == 0;
  }
  // Counts the decoder did not reach still hold exactly what was scored since load.
  for (std::int32_t tile = 0; tile < reading.loaded; ++tile) {
    auto &count = tileCounts[static_cast<std::size_t>(tile)];
    count = velorim::saturatingAdd(count, countedSinceLoad[static_cast<std::size_t>(tile)]);
  }
  if (present(countsCvar)) {
    writeTileCounts();
    saveConfig();
    for (std::int32_t tile = 0; tile < TileCount; ++tile) {
      if (countedSinceLoad[static_cast<std::size_t>(tile)] != 0) {
        velorim::logMessage("Updated and saved repetition count for {} KPH", tile);
      }
    }
  }
  return reading.rejectedField == 0;
}

void Velorim::readBackShotCounter(std::int32_t saved) {
  // Before the first read-back every attempt is held; after it (or after a reset) only those
  // that no write of `velorim_shots` has carried yet, the goals that fell on no tile.
  const std::int32_t held = heldAttempts;
  savedValuesRead.shots = true;
  shotCounter = saved;
  velorim::logMessage("Shot counter loaded: {}", shotCounter);
  if (held == 0) {
    return;
  }
  shotCounter = velorim::saturatingAdd(shotCounter, held);
  if (present(shotsCvar)) {
    writeShotCounter();
    saveConfig();
    velorim::logMessage("Shot counter saved: {}", shotCounter);
  }
}

void Velorim::catchUpHeldProgress() {
  const bool anyUnlocked =
      std::find(unlockedSpeeds.begin(), unlockedSpeeds.end(), true) != unlockedSpeeds.end();
  if (!savedValuesRead.speeds && anyUnlocked && present(speedsCvar)) {
    readBackUnlockedSpeeds(speedsCvar->getStringValue());
  }
  const bool anyCounted = std::any_of(tileCounts.begin(), tileCounts.end(),
                                      [](std::int32_t count) { return count != 0; });
  if (!savedValuesRead.counts && anyCounted && present(countsCvar)) {
    readBackTileCounts(countsCvar->getStringValue());
  }
  if (!savedValuesRead.shots && heldAttempts != 0 && present(shotsCvar)) {
    readBackShotCounter(shotsCvar->getIntValue());
  }
}

void Velorim::onUnload() {
  // A variable whose saved value was never read back keeps it: the state holds nothing else of
  // it that is not already merged in by the catch-up.
  catchUpHeldProgress();
  if (present(speedsCvar) && savedValuesRead.speeds) {
    writeUnlockedSpeeds();
  }
  if (present(shotsCvar) && savedValuesRead.shots) {
    writeShotCounter();
  }
  if (present(countsCvar) && savedValuesRead.counts) {
    writeTileCounts();
  }
  saveConfig();
  velorim::logMessage("Saved speeds, shotCounter, and tileCounts on unload.");
}

void Velorim::writeUnlockedSpeeds() {
  speedsCvar->setValue(encodeUnlockedSpeeds());
}

void Velorim::writeTileCounts() {
  countsCvar->setValue(encodeTileCounts());
}

void Velorim::writeShotCounter() {
  std::string text;
  velorim::saved::appendDecimal(text, shotCounter);
  shotsCvar->setValue(std::move(text));
  heldAttempts = 0;
}

void Velorim::saveConfig() {
  consoleHandle->executeCommand("writeconfig", false);
}
