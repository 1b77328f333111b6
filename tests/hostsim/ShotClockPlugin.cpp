// A shot clock, as a plug-in author would write one against the kit, with one breach of the
// host's contracts built in, chosen by SHOT_CLOCK_BREACH:
//   0: none (the clock as it should be);
//   1: logs from its destructor;
//   2: logs from a static destructor, as the module unloads;
//   3: sets a timeout from its destructor (on a host that kept it, it would run in the next
//      load with a dangling `this`);
//   4: keeps the ball it got in one vehicle input and reads it in the goal's hook;
//   5: registers its seconds variable twice;
//   6: registers its command twice;
//   7: hooks an event hostsim never raises (noted at the end of a run, no breach);
//   8: names its goals variable with a blank, which config.cfg cannot hold;
//   9: registers a drawable, a command and a timeout in onUnload, which a plug-in may (no
//      breach): the host drops them as onUnload returns, so none reaches a freed clock.
// The clock: `shotclock_seconds` (0 to 60) counts down in steps of 0.1 s while a game is on, a
// goal sets it back, `shotclock_reset` sets it back by hand, and `shotclock_goals` counts goals.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PluginModuleEntry.h"

namespace {

#if SHOT_CLOCK_BREACH == 2
// Made in onLoad, destroyed with the module's statics.
struct FarewellAtUnload {
  std::shared_ptr<CVarManagerWrapper> console;
  FarewellAtUnload() = default;
  FarewellAtUnload(const FarewellAtUnload &) = delete;
  FarewellAtUnload &operator=(const FarewellAtUnload &) = delete;
  ~FarewellAtUnload() {
    if (console) {
      console->log("shot clock module unloaded");
    }
  }
};
FarewellAtUnload farewell;
#endif

class ShotClockPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  ShotClockPlugin() = default;
  ShotClockPlugin(const ShotClockPlugin &) = delete;
  ShotClockPlugin &operator=(const ShotClockPlugin &) = delete;
  ~ShotClockPlugin() {
#if SHOT_CLOCK_BREACH == 1
    consoleHandle->log("shot clock destroyed");
#elif SHOT_CLOCK_BREACH == 3
    gameHandle->SetTimeout([this](GameWrapper * /*game*/) { tick(); }, 0.1F);
#endif
  }

  void onLoad() override {
    seconds_ = std::make_unique<CVarWrapper>(
        consoleHandle->registerCvar("shotclock_seconds", "30", "Seconds left on the shot clock",
                                    true, true, 0.0F, true, 60.0F, true));
#if SHOT_CLOCK_BREACH == 8
    constexpr const char *GoalsName = "shotclock goals";
#else
    constexpr const char *GoalsName = "shotclock_goals";
#endif
    goals_ = std::make_unique<CVarWrapper>(consoleHandle->registerCvar(
        GoalsName, "0", "Goals scored", true, false, 0.0F, false, 0.0F, true));
#if SHOT_CLOCK_BREACH == 5
    consoleHandle->registerCvar("shotclock_seconds", "45", "Seconds left", true, true, 0.0F, true,
                                60.0F, true);
#endif
    consoleHandle->registerNotifier(
        "shotclock_reset", [this](const std::vector<std::string> & /*words*/) { reset(); },
        "Sets the shot clock back", 0);
#if SHOT_CLOCK_BREACH == 6
    consoleHandle->registerNotifier(
        "shotclock_reset", [](const std::vector<std::string> & /*words*/){}, "Does nothing", 0);
#endif
    gameHandle->HookEvent("Function TAGame.GameEvent_Soccar_TA.EventGoalScored",
                          [this](const std::string & /*event*/) { onGoal(); });
    gameHandle->HookEvent("Function TAGame.Car_TA.SetVehicleInput",
                          [this](const std::string & /*event*/) { onVehicleInput(); });
#if SHOT_CLOCK_BREACH == 7
    gameHandle->HookEvent("Function TAGame.GameEvent_Soccar_TA.OnOvertimeUpdated",
                          [this](const std::string & /*event*/) { reset(); });
#endif
    gameHandle->RegisterDrawable([this](CanvasWrapper canvas) {
      canvas.SetColor(255, 255, 255, 255);
      canvas.SetPosition({10.0F, 10.0F});
      canvas.DrawString("shot clock " + seconds_->getStringValue(), 1.0F, 1.0F);
    });
    gameHandle->SetTimeout([this](GameWrapper * /*game*/) { tick(); }, 0.1F);
#if SHOT_CLOCK_BREACH == 2
    farewell.console = consoleHandle;
#endif
  }

  void onUnload() override {
    consoleHandle->log("shot clock stopped");
#if SHOT_CLOCK_BREACH == 9
    gameHandle->RegisterDrawable(
        [this](const CanvasWrapper & /*canvas*/) { consoleHandle->log("drawn after its unload"); });
    consoleHandle->registerNotifier(
        "shotclock_late", [this](const std::vector<std::string> & /*words*/) { reset(); },
        "registered as the clock stops", 0);
    gameHandle->SetTimeout([this](GameWrapper * /*game*/) { tick(); }, 0.1F);
#endif
  }

private:
  void tick() {
    if (gameHandle->IsInGame()) {
      // The host holds the variable from 0 to 60, so the tenths cannot overflow.
      const int tenths = seconds_->getIntValue() * 10 - 1;
      seconds_->setValue(std::to_string(tenths < 0 ? 0 : tenths / 10));
    }
    gameHandle->SetTimeout([this](GameWrapper * /*game*/) { tick(); }, 0.1F);
  }
  void reset() {
    seconds_->setValue("30");
  }
  void onGoal() {
    // A count typed at the console may be the largest there is: it stays there.
    const std::int32_t goals = goals_->getIntValue();
    goals_->setValue(
        std::to_string(goals < std::numeric_limits<std::int32_t>::max() ? goals + 1 : goals));
    reset();
#if SHOT_CLOCK_BREACH == 4
    if (lastBall_ && *lastBall_) {
      consoleHandle->log("goal at " + std::to_string(lastBall_->GetVelocity().X));
    }
#endif
  }
  void onVehicleInput() {
#if SHOT_CLOCK_BREACH == 4
    lastBall_ = gameHandle->GetCurrentGameState().GetBall();
#endif
  }

  std::unique_ptr<CVarWrapper> seconds_;
  std::unique_ptr<CVarWrapper> goals_;
#if SHOT_CLOCK_BREACH == 4
  std::optional<BallWrapper> lastBall_;
#endif
};

} // namespace

HOSTSIM_PLUGIN_MODULE(ShotClockPlugin, "ShotClockPlugin", "Shot clock", "1.0")
