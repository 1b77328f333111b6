// The ball's speed, sampled on every vehicle-input event, and the countdown of the highlight.
#include <cmath>

#include "Velorim.h"

namespace {

// The nearest float to 0.036, a little below it: game units per second to KPH.
constexpr float KphPerUnitPerSecond = 0.036F;
constexpr float NanosecondsPerSecond = 1000000000.0F;

} // namespace

// Runs hundreds of times a second in play: no allocation, no text, six host queries at most.
// The host hands the event's name by value and the hook moves it in; it is never read here.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Velorim::onVehicleInput(std::string /*eventName*/) {
  if (!gameHandle->IsInGame()) {
    return;
  }
  const ServerWrapper server = gameHandle->GetCurrentGameState();
  if (!server) {
    return;
  }
  const BallWrapper ball = server.GetBall();
  if (!ball) {
    return;
  }
  const Vector velocity = ball.GetVelocity();
  float sumOfSquares = velocity.X * velocity.X + velocity.Y * velocity.Y;
  sumOfSquares = sumOfSquares + velocity.Z * velocity.Z;
  currentBallSpeed = std::sqrt(sumOfSquares) * KphPerUnitPerSecond;

  const velorim::SteadyTimePoint sampledAt = velorim::readSteadyClock();
  const float elapsedSeconds = static_cast<float>(sampledAt - lastTickTime) / NanosecondsPerSecond;
  if (highlightTimer > 0.0F) {
    highlightTimer -= elapsedSeconds;
    if (highlightTimer < 0.0F) {
      highlightTimer = 0.0F;
    }
  }
  // A second reading, so that the time spent here is not charged to the highlight.
  lastTickTime = velorim::readSteadyClock();
}
