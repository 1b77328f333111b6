// GoalTally: counts the goals of a session in one saved console variable, clears it on a
// command, and draws the count while the player is in a game.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"

class GoalTally final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  static constexpr const char *TallyVariable = "goaltally_goals";
  static constexpr const char *ClearCommand = "goaltally_clear";
  static constexpr const char *GoalEvent = "Function TAGame.GameEvent_Soccar_TA.EventGoalScored";

  // [main-thread] Registers the variable (the host restores its saved value), the command, the
  // goal hook and the drawable.
  void onLoad() override;
  // [main-thread] Saves the tally once more; the host drops the registrations afterwards.
  void onUnload() override;

  // The goal hook: one more goal, written and saved at once so that a crash loses none.
  void onGoalScored();
  // The command: a new session, from 0.
  void clear();
  // [every frame] One line, "Goals: N", while in a game. Allocates nothing: both texts fit the
  // string's own buffer.
  void draw(CanvasWrapper canvas) const;

private:
  void save(std::int32_t value);

  std::shared_ptr<CVarWrapper> tallyCvar;
  std::int32_t tally = 0;
  // The tally in decimal, kept beside it so a frame only copies it.
  std::string tallyText = "0";
};
