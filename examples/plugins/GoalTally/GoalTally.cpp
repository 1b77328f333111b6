// GoalTally's behaviour: load and unload, the goal hook, the command and the drawn line.
#include "GoalTally.h"

#include <charconv>
#include <limits>
#include <string>
#include <vector>

void GoalTally::onLoad() {
  tallyCvar = std::make_shared<CVarWrapper>(consoleHandle->registerCvar(
      TallyVariable, "0", "Goals scored this session", true, false, 0.0F, false, 0.0F, true));
  // A refused registration leaves the tally in memory only; the host said why in its log.
  if (!tallyCvar->IsNull()) {
    tally = tallyCvar->getIntValue();
    if (tally < 0) {
      tally = 0;
    }
    tallyText = std::to_string(tally);
  }
  consoleHandle->registerNotifier(
      ClearCommand, [this](const std::vector<std::string> & /*words*/) { clear(); },
      "Start a new session: the goal tally goes back to 0", 0);
  gameHandle->HookEvent(GoalEvent, [this](const std::string & /*event*/) { onGoalScored(); });
  gameHandle->RegisterDrawable([this](CanvasWrapper canvas) { draw(std::move(canvas)); });
  consoleHandle->log("GoalTally loaded: " + tallyText + " goals this session");
}

void GoalTally::onUnload() {
  save(tally);
}

void GoalTally::onGoalScored() {
  // Stops at the largest count the variable can be read back as, instead of wrapping.
  if (tally < std::numeric_limits<std::int32_t>::max()) {
    ++tally;
  }
  save(tally);
}

void GoalTally::clear() {
  tally = 0;
  save(tally);
  consoleHandle->log("GoalTally cleared: a new session");
}

void GoalTally::draw(CanvasWrapper canvas) const {
  if (!gameHandle->IsInGame()) {
    return;
  }
  const Vector2 size = canvas.GetSize();
  // Near the bottom left corner, clear of the game's own score at the top.
  const float x = 20.0F;
  const float y = static_cast<float>(size.Y) - 60.0F;
  canvas.SetColor(255, 255, 255, 255);
  canvas.SetPosition(Vector2F{x, y});
  canvas.DrawString("Goals:", 2.0F, 2.0F);
  // A character is 7 pixels wide at scale 1: the count starts one space after the label.
  canvas.SetPosition(Vector2F{x + 7.0F * 2.0F * 7.0F, y});
  canvas.DrawString(tallyText, 2.0F, 2.0F);
}

void GoalTally::save(std::int32_t value) {
  char digits[16];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  tallyText.assign(std::begin(digits), error == std::errc() ? end : std::begin(digits));
  if (tallyCvar && !tallyCvar->IsNull()) {
    tallyCvar->setValue(tallyText);
    consoleHandle->executeCommand("writeconfig", false);
  }
}
