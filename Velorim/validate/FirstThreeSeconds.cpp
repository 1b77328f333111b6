// The first three seconds after load, before Velorim has read its saved progress back: goals,
// resets and unloads in that window must lose neither the saved progress nor a counted goal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "Overlay.h"
#include "Profile.h"
#include "SavedStates.h"

namespace hostsim::validate::velorim {

namespace {

// Times are seconds since the load. The tile is used by goals on a tile alone, the velocity by
// both kinds of goal, and a reset needs neither.
struct Action {
  enum class Kind : std::uint8_t { GoalOnTile, GoalOffTiles, Reset };
  Kind kind = Kind::GoalOnTile;
  double at = 0.0;
  std::int32_t tile = 0;
  Vector velocity;
};

std::string describe(const std::vector<Action> &actions, double unloadAt) {
  std::string text;
  char buffer[64];
  for (const Action &action : actions) {
    switch (action.kind) {
    case Action::Kind::GoalOnTile:
      std::snprintf(buffer, sizeof buffer, "goal %d at %.3f s, ", action.tile, action.at);
      break;
    case Action::Kind::GoalOffTiles:
      std::snprintf(buffer, sizeof buffer, "goal off the tiles at %.3f s, ", action.at);
      break;
    case Action::Kind::Reset:
      std::snprintf(buffer, sizeof buffer, "reset at %.3f s, ", action.at);
      break;
    }
    text += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "unload at %.3f s", unloadAt);
  return text + buffer;
}

// One trial per 250 events, held between 20 and 400: 50,000 events give 200 trials, while 5,000 or
// fewer still give 20. The check's registration hands over this same function, so both work from
// one number.
std::int64_t firstThreeSecondsTrials(const Options &options) {
  return std::max<std::int64_t>(20, std::min<std::int64_t>(400, options.events / 250));
}

// Runs a random session on a rig and applies each action to a plain Progress model alongside it.
// The two must agree in the values saved at unload, and then in the overlay of a second rig
// started from those values.
void checkFirstThreeSeconds(CheckContext &context) {
  const std::int64_t trials = firstThreeSecondsTrials(context.options);
  for (std::int64_t trial = 1; trial <= trials; ++trial) {
    Random &random = context.random;
    const Progress before = randomProgress(random);
    const ConfigValues saved =
        random.chance(60) ? canonicalTexts(before) : handEditedTexts(before, random);
    // The progress the plug-in can take from those texts.
    Progress expected = readProgress(saved);

    // The list may be empty, which leaves a bare load and unload that must keep the saved
    // progress.
    std::vector<Action> actions(random.below(9));
    for (Action &action : actions) {
      // The range runs past three seconds, so a few actions land after the read-back and both
      // sides of that moment are tried.
      action.at = random.between(0.0, 3.4);
      const auto roll = random.below(100);
      // Out of 100 rolls, 75 give a goal on a tile, 13 a goal off the tiles and 12 a reset.
      if (roll < 75) {
        action.kind = Action::Kind::GoalOnTile;
        action.tile = static_cast<std::int32_t>(random.below(151));
        action.velocity = velocityForTile(action.tile);
      } else if (roll < 88) {
        action.kind = Action::Kind::GoalOffTiles;
        // Either a speed that is not a number or a whole speed from 151 up. The model counts both
        // as a shot without a tile.
        action.velocity =
            random.chance(50)
                ? Vector{std::numeric_limits<float>::quiet_NaN(), 0.0F, 0.0F}
                : velocityForTile(151 + static_cast<std::int32_t>(random.below(1000)));
      } else {
        action.kind = Action::Kind::Reset;
      }
    }
    // The rig is advanced by the gap between neighbouring actions, so they must be in time order
    // or a step would be negative.
    std::sort(actions.begin(), actions.end(),
              [](const Action &a, const Action &b) { return a.at < b.at; });
    // Half the trials unload at a random moment, often before the read-back; the others at 3.5 s,
    // after the last possible action.
    const double unloadAt = random.chance(50) ? random.between(0.0, 3.4) : 3.5;
    // An action at or after the unload never happens, so it must not reach the model either.
    actions.erase(std::remove_if(actions.begin(), actions.end(),
                                 [&](const Action &a) { return a.at >= unloadAt; }),
                  actions.end());
    context.at(trial, describe(actions, unloadAt));

    ConfigValues afterUnload;
    {
      Rig rig(context.options.module, saved);
      rig.load();
      rig.host().setInGame(true);
      double now = 0.0;
      for (const Action &action : actions) {
        // Steps are differences: actions at 1.2 s and 2.9 s advance the clock by 1.2 and then 1.7.
        rig.advance(action.at - now);
        now = action.at;
        switch (action.kind) {
        case Action::Kind::GoalOnTile:
          // The tick comes before the goal so that the plug-in can sample this speed first.
          rig.tick(action.velocity);
          rig.goal();
          expected.flags[static_cast<std::size_t>(action.tile)] = true;
          expected.counts[static_cast<std::size_t>(action.tile)] =
              saturatingAdd(expected.counts[static_cast<std::size_t>(action.tile)], 1);
          expected.shots = saturatingAdd(expected.shots, 1);
          break;
        case Action::Kind::GoalOffTiles:
          rig.tick(action.velocity);
          rig.goal();
          expected.shots = saturatingAdd(expected.shots, 1);
          break;
        case Action::Kind::Reset:
          rig.host().enterConsoleLine("velorim_fullreset");
          // A reset also wipes the progress that was saved before the load, so a later read-back
          // must not bring it back. Goals after it count from zero.
          expected = Progress{};
          break;
        }
      }
      rig.advance(unloadAt - now);
      rig.unload();
      afterUnload = rig.host().savedValues();
    }
    // Compares the progress the texts stand for, so a mere difference in their form is no failure.
    const Progress seen = readProgress(afterUnload);
    context.require(seen == expected, [&] {
      return "the saved progress after unload differs: " + differences(expected, seen);
    });

    // And a restart shows it.
    Rig again(context.options.module, afterUnload);
    again.load();
    again.runPendingTimeouts();
    std::string why;
    const auto view = look(again, why);
    if (!view) {
      context.fail(why);
    }
    context.require(view->attempts == expected.shots, [&] {
      return "after a restart the overlay shows " + std::to_string(view->attempts) +
             " attempts, expected " + std::to_string(expected.shots);
    });
    for (std::size_t tile = 0; tile < 151; ++tile) {
      const TileLook &look = view->tiles[tile];
      const bool unlocked = look.kind == TileLook::Kind::Unlocked;
      // Green stops falling at seven hits, so higher counts look alike here; the comparison of the
      // saved values above tells them apart.
      context.require(unlocked == expected.flags[tile] &&
                          (!unlocked || look.channel == unlockedGreen(expected.counts[tile])),
                      [&] {
                        return "after a restart tile " + std::to_string(tile) +
                               " is not drawn as saved";
                      });
    }
    again.unload();
  }
  context.figure("trials", trials);
}

} // namespace

void addFirstThreeSecondsCheck(std::vector<Check> &checks) {
  checks.push_back(
      {"first-three-seconds",
       "goals, resets and unload before the read-back never lose saved progress or a counted goal",
       checkFirstThreeSeconds, 60, firstThreeSecondsTrials});
}

} // namespace hostsim::validate::velorim
