// Read and write access to the plug-in's state for in-process tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Velorim/Velorim.h"

// Hands out references to the plug-in's own fields and forwards to its methods, so a write through
// the probe changes the live object at once, with none of the plug-in's code running. It owns
// nothing and must not be used after the plug-in is destroyed.
struct VelorimProbe {
  Velorim &plugin;

  std::int32_t &shotCounter() { return plugin.shotCounter; }
  std::int32_t &lastScoredSpeed() { return plugin.lastScoredSpeed; }
  float &highlightTimer() { return plugin.highlightTimer; }
  std::vector<std::int32_t> &tileCounts() { return plugin.tileCounts; }
  velorim::SteadyTimePoint &lastTickTime() { return plugin.lastTickTime; }
  // The pointer itself, not a copy: reading it adds no use, and assigning to it replaces the
  // plug-in's.
  std::shared_ptr<CVarWrapper> &speedsCvar() { return plugin.speedsCvar; }
  std::shared_ptr<CVarWrapper> &shotsCvar() { return plugin.shotsCvar; }
  std::shared_ptr<CVarWrapper> &countsCvar() { return plugin.countsCvar; }
  float &currentBallSpeed() { return plugin.currentBallSpeed; }
  std::vector<bool> &unlockedSpeeds() { return plugin.unlockedSpeeds; }

  void sizeUnlockedSpeeds() { plugin.sizeUnlockedSpeeds(); }
  void sizeTileCounts() { plugin.sizeTileCounts(); }
  void loadShotCounter() { plugin.loadShotCounter(); }
  void loadTileCounts() { plugin.loadTileCounts(); }
  void fullReset() { plugin.clearAllProgress(); }
  // Static, so a speed can be mapped without a plug-in object.
  static std::int32_t tileForSpeed(float kph) { return Velorim::tileForSpeed(kph); }
};
