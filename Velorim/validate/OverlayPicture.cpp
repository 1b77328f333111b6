// Draws the picture of the overlay in docs/: the built module on a host with a dozen tiles saved,
// one fresh goal half-way through its highlight, one frame saved as PNG.
//
//   velorim_overlay_png OUT.png [MODULE]
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "hostsim/CairoCanvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace {

constexpr int Tiles = 151;

struct SavedTile {
  int speed;
  int hits;
};
// A player some way in: a cluster of medium speeds, a few favourites hit again and again.
constexpr SavedTile Progress[] = {{38, 1}, {45, 2}, {52, 1}, {57, 2}, {61, 4}, {64, 7},
                                  {70, 3}, {73, 5}, {78, 1}, {85, 2}, {92, 1}, {104, 1}};
constexpr int SavedAttempts = 41;
constexpr double FreshGoalKph = 67.0;
// Half of the highlight's three seconds: the tile shows between white and yellow.
constexpr auto HighlightShown = std::chrono::milliseconds(1500);

void seed(hostsim::Host &host) {
  std::string speeds(Tiles, '0');
  std::string counts;
  for (int tile = 0; tile < Tiles; ++tile) {
    int hits = 0;
    for (const SavedTile &saved : Progress) {
      if (saved.speed == tile) {
        hits = saved.hits;
        speeds[static_cast<std::size_t>(tile)] = '1';
      }
    }
    counts += std::to_string(hits) + ",";
  }
  host.setSavedValue("velorim_speeds", speeds);
  host.setSavedValue("velorim_counts", counts);
  host.setSavedValue("velorim_shots", std::to_string(SavedAttempts));
}

void ballAt(hostsim::Host &host, double kph) {
  host.setBallVelocity(hostsim::velocityForKph(kph));
  hostsim::raiseVehicleInput(host);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUT.png [MODULE]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path module = argc == 3 ? argv[2] : VELORIM_MODULE_PATH;
  try {
    hostsim::Host host;
    seed(host);
    host.setInGame(true);
    host.setGameStateValid(true);
    host.setBallValid(true);

    hostsim::PluginSession session(host, module);
    session.load();
    host.advanceClock(3 * hostsim::NanosecondsPerSecond);
    host.runDueTimeouts();

    ballAt(host, FreshGoalKph);
    hostsim::raiseGoal(host);
    // The module counts the highlight down on its own steady clock, so this waits for real.
    std::this_thread::sleep_for(HighlightShown);
    ballAt(host, 20.0);

    hostsim::CairoCanvas canvas(Vector2{1920, 1080});
    host.drawFrame(canvas);
    canvas.writePng(out);
    session.unload();
  } catch (const std::exception &error) {
    std::fprintf(stderr, "velorim_overlay_png: %s\n", error.what());
    return 1;
  }
  std::printf("wrote %s\n", out.string().c_str());
  return 0;
}
