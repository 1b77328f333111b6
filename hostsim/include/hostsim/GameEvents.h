// The game's vocabulary as a driver speaks it to a host: the events the game raises and the ball
// speed a player reads in KPH. One place for every driver (the command line, the validator, the
// benchmarks, the fuzzers, the tests), so that none spells an event name or the conversion of its
// own. Header-only and free of the host library, so a driver on any backend can include it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "bakkesmod/wrappers/WrapperStructs.h"

namespace hostsim {

// Raised every time the game samples a car's input, many times a second during play.
inline constexpr const char *VehicleInputEvent = "Function TAGame.Car_TA.SetVehicleInput";
// Raised once for every goal scored.
inline constexpr const char *GoalScoredEvent =
    "Function TAGame.GameEvent_Soccar_TA.EventGoalScored";

// Every event hostsim's drivers raise. A real game raises many more: a hook of any other name
// is kept but never runs here, which the command-line host notes at the end of a run.
inline constexpr std::array<std::string_view, 2> RaisedEvents{VehicleInputEvent, GoalScoredEvent};
constexpr bool raisesEvent(std::string_view eventName) {
  return std::find(RaisedEvents.begin(), RaisedEvents.end(), eventName) != RaisedEvents.end();
}

// On any host a driver raises events on (`Host` above all), so that a header-only driver on
// another backend can speak the same words.
template <typename DrivenHost> void raiseVehicleInput(DrivenHost &host) {
  host.raiseEvent(VehicleInputEvent);
}
template <typename DrivenHost> void raiseGoal(DrivenHost &host) {
  host.raiseEvent(GoalScoredEvent);
}

// What a player reads in KPH for a ball moving one game unit a second.
inline constexpr double KphPerUnitPerSecond = 0.036;

// A ball moving along X at `kph` km/h: game units per second are KPH / KphPerUnitPerSecond, taken
// to the nearest float as the float rounding does, so a speed past the float range is an infinity
// of its sign.
inline Vector velocityForKph(double kph) {
  const double units = kph / KphPerUnitPerSecond;
  const double largest = static_cast<double>(std::numeric_limits<float>::max());
  // Half a step of the largest float's binade: from there on the nearest float is infinity.
  const double halfStep = std::ldexp(1.0, std::numeric_limits<float>::max_exponent - 1 -
                                              std::numeric_limits<float>::digits);
  const double size = std::fabs(units);
  if (size >= largest + halfStep) {
    return {static_cast<float>(std::copysign(std::numeric_limits<double>::infinity(), units)), 0.0F,
            0.0F};
  }
  if (size > largest) {
    return {static_cast<float>(std::copysign(largest, units)), 0.0F, 0.0F};
  }
  return {static_cast<float>(units), 0.0F, 0.0F};
}

// What a player reads for a ball moving at `velocity`: its magnitude in KPH, in double.
inline double kphForVelocity(Vector velocity) {
  return std::hypot(static_cast<double>(velocity.X), static_cast<double>(velocity.Y),
                    static_cast<double>(velocity.Z)) *
         KphPerUnitPerSecond;
}

} // namespace hostsim
