// One complete vehicle-input sample, against the six host queries and two clock readings it is
// made of.
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>

#include "PluginWorld.h"
#include "bakkesmod/wrappers/BallWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/ServerWrapper.h"

namespace velorim::bench {
namespace {

const Vector BallInFlight{1500.0F, -800.0F, 300.0F};

void prepareSamples(PluginWorld &world) {
  world.play(BallInFlight);
  // A highlight that cannot run out within a run: the countdown branch runs on every sample,
  // the dearer of the two paths.
  world.probe.highlightTimer() = 1.0e6F;
}

void samplePlugin(benchmark::State &state) {
  PluginWorld world;
  prepareSamples(world);
  for ([[maybe_unused]] auto _ : state) {
    // The host moves its name in; an empty one keeps the host's cost of making it out of this.
    world.plugin.onVehicleInput(std::string());
    benchmark::DoNotOptimize(world.probe.currentBallSpeed());
    benchmark::DoNotOptimize(world.probe.lastTickTime());
  }
  if (world.probe.currentBallSpeed() <= 0.0F) {
    state.SkipWithError("the samples were not complete: no speed was taken");
  }
}

void sampleFloor(benchmark::State &state) {
  PluginWorld world;
  prepareSamples(world);
  const std::shared_ptr<GameWrapper> game = world.host.gameHandle();
  std::int64_t complete = 0;
  for ([[maybe_unused]] auto _ : state) {
    if (!game->IsInGame()) {
      continue;
    }
    const ServerWrapper server = game->GetCurrentGameState();
    if (!server) {
      continue;
    }
    const BallWrapper ball = server.GetBall();
    if (!ball) {
      continue;
    }
    Vector velocity = ball.GetVelocity();
    auto first = std::chrono::steady_clock::now();
    auto second = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(velocity);
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(second);
    ++complete;
  }
  if (complete != static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("the floor's queries did not all succeed");
  }
}

BENCHMARK(samplePlugin)->Name(pairName("sample", "plugin"));
BENCHMARK(sampleFloor)->Name(pairName("sample", "floor"));

} // namespace
} // namespace velorim::bench
