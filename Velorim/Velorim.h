// The Velorim plug-in: 151 speed tiles, unlocked and counted by goals, saved in three console
// variables and drawn over the game every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SteadyClock.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"

struct VelorimProbe; // test access, defined only in the test tree

class Velorim final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  // One tile per whole speed from 0 to MaxTileSpeed KPH.
  static constexpr std::int32_t TileCount = 151;
  static constexpr std::int32_t MaxTileSpeed = 150;
  // `lastScoredSpeed` before any goal landed on a tile.
  static constexpr std::int32_t NoTile = -1;
  // How long the tile of a goal stays highlighted.
  static constexpr float HighlightSeconds = 3.0F;

  // The initial state; calls nothing of the host.
  Velorim() = default;

  // Registers the variables, the reset command, the two game hooks, the drawable and the three
  // timed read-back steps. The host has filled both handles.
  void onLoad() override;
  // Writes the progress into the variables and asks the host to save its configuration.
  void onUnload() override;

  // The 2.0-second step: reads the unlocked flags and the hit counts back.
  void initializeSpeedTiles();
  // Every vehicle-input event: samples the ball's speed and counts the highlight down.
  void onVehicleInput(std::string eventName);
  // Every goal: counts the attempt and the tile of the ball's rounded speed, and saves them.
  void onGoalScored(std::string eventName);
  // Every frame: the tile grid and the attempts line.
  void renderOverlay(CanvasWrapper canvas);

  // The saved texts of `velorim_speeds` and `velorim_counts`, and their readers.
  [[nodiscard]] std::string encodeUnlockedSpeeds() const;
  void decodeUnlockedSpeeds(const std::string &text);
  [[nodiscard]] std::string encodeTileCounts() const;
  void decodeTileCounts(const std::string &text);

private:
  friend struct ::VelorimProbe;

  // The test every access to a variable makes first, at the moment of the access.
  static bool present(const std::shared_ptr<CVarWrapper> &variable) {
    return variable && !variable->IsNull();
  }
  // The tile a speed in KPH rounds to, or NoTile.
  static std::int32_t tileForSpeed(float kph);

  void sizeUnlockedSpeeds();
  void sizeTileCounts();
  // The bodies of the 2.5- and 3.0-second steps and of the reset command's closure.
  void loadShotCounter();
  void loadTileCounts();
  void clearAllProgress();

  // Reading a saved value back into state that may already hold goals counted since load.
  void readBackUnlockedSpeeds(const std::string &text);
  // Returns false when a field of the text was rejected.
  bool readBackTileCounts(const std::string &text);
  void readBackShotCounter(std::int32_t saved);
  // Reads back, for unload, every saved value that goals since load have not been merged into.
  void catchUpHeldProgress();
  // Decodes into `tileCounts` and logs; returns how many counts were read and the 1-based
  // position of a rejected field, 0 when none was.
  struct CountsReading {
    std::int32_t loaded = 0;
    std::int32_t rejectedField = 0;
  };
  CountsReading decodeTileCountsLogged(const std::string &text);

  void writeUnlockedSpeeds();
  void writeTileCounts();
  void writeShotCounter();
  void saveConfig();

  // Fields in the order the module's teardown relies on.
  std::int32_t shotCounter = 0;
  std::int32_t lastScoredSpeed = NoTile;
  float highlightTimer = 0.0F;
  std::vector<std::int32_t> tileCounts;
  velorim::SteadyTimePoint lastTickTime = 0;
  std::shared_ptr<CVarWrapper> speedsCvar;
  std::shared_ptr<CVarWrapper> shotsCvar;
  std::shared_ptr<CVarWrapper> countsCvar;
  float currentBallSpeed = 0.0F;
  std::vector<bool> unlockedSpeeds;

  // Until a variable's saved value has been read back (or a reset has settled it), the state
  // for it holds only what was counted since load; writing it then would replace the player's
  // saved progress. Writes for such a variable are held back and merged at the read-back.
  struct SavedValuesRead {
    bool speeds = false;
    bool counts = false;
    bool shots = false;
  };
  SavedValuesRead savedValuesRead;
  // Attempts counted that no write of `velorim_shots` has carried yet: before its read-back all
  // of them, after it the goals that fell on no tile since the last write. A read-back adds
  // them to the saved value, so a reset early in the window loses none of the goals after it.
  std::int32_t heldAttempts = 0;
};
