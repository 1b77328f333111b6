// The world the in-process benchmarks start from: the benchmark's host, and the plug-in compiled
// into the benchmark, loaded and with its saved state read back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "Velorim/Velorim.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/WrapperStructs.h"
#include "support/VelorimProbe.h"

namespace velorim::bench {

// The canvas of every frame benchmark.
inline constexpr Vector2 FullHd{1920, 1080};

// The x velocity, in game units per second, that the sampler turns into `kph`.
float unitsPerSecondFor(double kph);

// 151 counts of 0 to 3 digits, the longest text the counts usually have.
std::vector<std::int32_t> fullTileCounts();

// Whether the host found the variable the floor writes.
bool present(const std::shared_ptr<CVarWrapper> &variable);

// `base` with the host's suffix: "frame" becomes "frame-null" on the null host.
std::string pairName(const char *base, const char *half);

class PluginWorld {
public:
  // Fills the handles, calls `onLoad` and runs the three timed read-back steps, so that every
  // goal from here on is written and saved at once.
  PluginWorld();
  PluginWorld(const PluginWorld &) = delete;
  PluginWorld &operator=(const PluginWorld &) = delete;
  ~PluginWorld();

  // In a game, with a valid game state and ball moving at `velocity`.
  void play(Vector velocity);
  // What a frame typically shows mid-session: 30 tiles unlocked with 1 to 10 hits, tile 57
  // highlighted with half its time left, 42 attempts.
  void showTypicalProgress();
  // Sets the counts to `fullTileCounts`.
  void fillTileCounts();

  BenchHost host;
  Velorim plugin;
  VelorimProbe probe{plugin};
};

} // namespace velorim::bench
