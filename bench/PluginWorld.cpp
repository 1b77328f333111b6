// Setting up the benchmarks' host and plug-in.
#include "PluginWorld.h"

#include "hostsim/GameEvents.h"

namespace velorim::bench {

// Loads the plug-in on a benchmark host and puts it into the states the benchmarks time.
// Construction hands over both handles before onLoad and then runs the read-back. The progress
// helpers write straight into the plug-in's state through the probe, without playing any goals.
float unitsPerSecondFor(double kph) {
  return hostsim::velocityForKph(kph).X;
}

bool present(const std::shared_ptr<CVarWrapper> &variable) {
  return variable && !variable->IsNull();
}

std::string pairName(const char *base, const char *half) {
  return std::string(base) + HostSuffix + "/" + half;
}

PluginWorld::PluginWorld() {
  plugin.consoleHandle = host.consoleHandle();
  plugin.gameHandle = host.gameHandle();
  plugin.onLoad();
  host.runReadBack();
}

PluginWorld::~PluginWorld() {
  // Unloading comes first, while the registrations still stand; they are dropped before the plugin
  // member is destroyed, which happens ahead of host.
  plugin.onUnload();
  host.dropPluginRegistrations();
}

void PluginWorld::play(Vector velocity) {
  host.play(velocity);
}

void PluginWorld::showTypicalProgress() {
  for (std::int32_t tile = 0; tile < Velorim::TileCount; ++tile) {
    const auto index = static_cast<std::size_t>(tile);
    // Picks tiles 2, 7, 12 and so on, which include the 42 and 57 that the benchmarks use.
    const bool unlocked = tile % 5 == 2;
    probe.unlockedSpeeds()[index] = unlocked;
    probe.tileCounts()[index] = unlocked ? 1 + tile % 10 : 0;
  }
  probe.lastScoredSpeed() = 57;
  probe.highlightTimer() = Velorim::HighlightSeconds / 2.0F;
  probe.shotCounter() = 42;
}

std::vector<std::int32_t> fullTileCounts() {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(Velorim::TileCount));
  for (std::size_t tile = 0; tile < counts.size(); ++tile) {
    // Spreads the counts over 0 to 249: tile 1 gets 37, and tile 7 gets 259 % 250 = 9.
    counts[tile] = static_cast<std::int32_t>((tile * 37) % 250);
  }
  return counts;
}

void PluginWorld::fillTileCounts() {
  probe.tileCounts() = fullTileCounts();
}

} // namespace velorim::bench
