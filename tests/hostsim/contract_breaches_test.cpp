// The contracts the host interface states for its operations, as the simulated host holds them:
// a breach does no harm (it reaches nothing), and is counted on its host and for the process,
// and traced.
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/BallWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"

namespace {

using hostsim::Breach;
using hostsim::ContractBreaches;

// What a plug-in does on the host, and what of it the host must count as breaches.
struct Use {
  // Becomes the test's name, so it must be unique among the cases and hold letters, digits and
  // underscores.
  const char *name;
  // Runs against a fresh host with its trace already connected.
  std::function<void(hostsim::Host &)> act;
  // The exact counts expected, so a breach of another kind, or the same one counted twice, fails
  // the case too.
  ContractBreaches breaches;
  // The trace line of the breach; empty when there is none.
  const char *traced;
};

// Copies the canvas out of the drawable and draws on the copy, either while its frame is being
// drawn or once drawFrame has returned. The copy is used in both cases, so the moment of use is
// the difference that decides whether it is a breach.
void keepACanvasAndDrawOnIt(hostsim::Host &host, bool afterItsFrame) {
  std::optional<CanvasWrapper> kept;
  host.gameHandle()->RegisterDrawable([&](const CanvasWrapper &canvas) {
    kept = canvas;
    if (!afterItsFrame) {
      kept->FillBox({1.0F, 1.0F});
    }
  });
  hostsim::RecordingCanvas frame({8, 8});
  host.drawFrame(frame);
  if (afterItsFrame) {
    kept->FillBox({1.0F, 1.0F});
  }
  // The drawable captures this function's locals by reference, so it must be gone before they are.
  host.dropPluginRegistrations();
}

// Lets a one-second timeout run and set a second one from inside its own callback, with the delay
// given in again. A delay of 0.5 is allowed; with 0 a timeout that keeps setting itself would
// always be due again.
void setATimeoutThatSetsAnother(hostsim::Host &host, float again) {
  host.gameHandle()->SetTimeout(
      [again](GameWrapper *game) { game->SetTimeout([](GameWrapper * /*game*/) {}, again); }, 1.0F);
  // Advances by exactly the first timeout's delay, which makes it due for the next call.
  host.advanceClock(hostsim::NanosecondsPerSecond);
  host.runDueTimeouts();
}

// What a plug-in's destructor or a static destructor of its module does: the host runs none of
// its callbacks then.
void callFromTheModulesUnload(hostsim::Host &host,
                              const std::function<void(hostsim::Host &)> &call) {
  // The last argument marks this scope as one in which calls to the host are not allowed; onLoad
  // passes true instead. The text names the scope in the trace line, and the scope ends when this
  // function returns.
  const hostsim::PluginCallScope unloading(host, "the module's unload", false);
  call(host);
}

// A ball got in one vehicle input and read in the next event's hook.
void keepTheBallFromOneHookToTheNext(hostsim::Host &host, const char *readIn) {
  // Empty until the first vehicle input fills it. A later vehicle input tests the kept ball and a
  // goal reads its velocity, so readIn selects both the hook and the operation that the trace
  // names.
  std::optional<BallWrapper> kept;
  host.gameHandle()->HookEvent(hostsim::VehicleInputEvent, [&](const std::string & /*event*/) {
    if (!kept) {
      kept = host.gameHandle()->GetCurrentGameState().GetBall();
    } else {
      // The conversion to bool is itself the use under test; the casts to void just discard its
      // result.
      static_cast<void>(static_cast<bool>(*kept));
    }
  });
  host.gameHandle()->HookEvent(hostsim::GoalScoredEvent, [&](const std::string & /*event*/) {
    // Reads kept without checking that it is filled, so a vehicle input has to be raised before a
    // goal.
    static_cast<void>(kept->GetVelocity());
  });
  host.setInGame(true);
  // This first event takes the ball, and raising readIn afterwards is what makes the kept one
  // stale.
  hostsim::raiseVehicleInput(host);
  host.setBallValid(false);
  host.raiseEvent(readIn);
  // Both hooks refer to kept, which is about to be destroyed.
  host.dropPluginRegistrations();
}

// Runs the registrations as if from a plug-in's onLoad. Calls are allowed in this scope, so a
// breach counted here comes from the names registered, and its trace line ends in "from onLoad".
void registerInOnLoad(hostsim::Host &host,
                      const std::function<void(CVarManagerWrapper &)> &registrations) {
  const hostsim::PluginCallScope loading(host, "onLoad", true);
  registrations(*host.consoleHandle());
}

// Limits the variable to 0 through 60, which TheFirstRegistrationOfANameStays relies on.
CVarWrapper registerClock(CVarManagerWrapper &console) {
  return console.registerCvar("shotclock_seconds", "30", "", true, true, 0.0F, true, 60.0F, true);
}

void registerReset(CVarManagerWrapper &console) {
  console.registerNotifier(
      "shotclock_reset", [](const std::vector<std::string> & /*words*/) {}, "", 0);
}

class ContractBreachesCounted : public ::testing::TestWithParam<Use> {};

// Runs one use on a new host and checks it in three places: the host's counts, the growth of the
// process's counts and the trace. A use that is allowed must leave all three unchanged, which is
// why the allowed cases stand beside the breaches.
TEST_P(ContractBreachesCounted, OnTheHostForTheProcessAndInTheTrace) {
  hostsim::Host host;
  std::vector<std::string> trace;
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  // The process's counts carry over from earlier tests in the same run, so the difference is
  // compared and not the total.
  const ContractBreaches before = hostsim::Host::processContractBreaches();

  GetParam().act(host);

  EXPECT_EQ(host.contractBreaches(), GetParam().breaches);
  const ContractBreaches after = hostsim::Host::processContractBreaches();
  EXPECT_EQ(after - before, GetParam().breaches);
  std::vector<std::string> breachLines;
  for (const auto &line : trace) {
    // The trace may hold other lines as well; those of a breach start with an exclamation mark and
    // a blank.
    if (line.starts_with("! ")) {
      breachLines.push_back(line);
    }
  }
  const std::string traced = GetParam().traced;
  // Compares whole lists, so one breach must give exactly one line, and an empty traced means no
  // such line at all.
  EXPECT_EQ(breachLines,
            traced.empty() ? std::vector<std::string>{} : std::vector<std::string>{traced});
}

INSTANTIATE_TEST_SUITE_P(
    EachContract, ContractBreachesCounted,
    ::testing::Values(
        Use{"a_canvas_drawn_on_inside_its_frame",
            [](hostsim::Host &host) { keepACanvasAndDrawOnIt(host, false); },
            {},
            ""},
        Use{"a_canvas_drawn_on_after_its_frame",
            [](hostsim::Host &host) { keepACanvasAndDrawOnIt(host, true); },
            ContractBreaches::of({{Breach::CanvasAfterItsFrame, 1}}),
            "! contract breach: canvas used after its frame (CanvasWrapper::FillBox)"},
        Use{"a_timeout_setting_another_with_a_delay",
            [](hostsim::Host &host) { setATimeoutThatSetsAnother(host, 0.5F); },
            {},
            ""},
        Use{"a_timeout_setting_another_with_no_delay",
            [](hostsim::Host &host) { setATimeoutThatSetsAnother(host, 0.0F); },
            ContractBreaches::of({{Breach::TimeoutRearmedAtZero, 1}}),
            "! contract breach: timeout set again with no delay from its own run "
            "(GameWrapper::SetTimeout, from a timeout)"},
        Use{"a_timeout_set_with_no_delay_outside_a_timeout",
            [](hostsim::Host &host) {
              // A zero delay is fine here, because no timeout is running that could set itself
              // again without end.
              host.gameHandle()->SetTimeout([](GameWrapper * /*game*/) {}, 0.0F);
              host.runDueTimeouts();
            },
            {},
            ""},
        Use{"a_log_line_from_the_modules_unload",
            [](hostsim::Host &host) {
              callFromTheModulesUnload(host, [](hostsim::Host &on) {
                on.consoleHandle()->log("shot clock module unloaded");
              });
            },
            ContractBreaches::of({{Breach::OutsideAHostCallback, 1}}),
            "! contract breach: host call outside a host callback (CVarManagerWrapper::log, "
            "from the module's unload)"},
        Use{"a_timeout_set_from_the_plugins_release",
            [](hostsim::Host &host) {
              // The same rule as for the module's unload. The scope's own text appears in the
              // trace, which tells the two apart.
              const hostsim::PluginCallScope release(host, "the plug-in's release", false);
              host.gameHandle()->SetTimeout([](GameWrapper * /*game*/) {}, 0.1F);
            },
            ContractBreaches::of({{Breach::OutsideAHostCallback, 1}}),
            "! contract breach: host call outside a host callback (GameWrapper::SetTimeout, "
            "from the plug-in's release)"},
        Use{"a_variable_read_in_a_host_callback_the_driver_makes",
            [](hostsim::Host &host) {
              // Registering, reading and logging are all allowed inside a scope opened with true.
              const hostsim::PluginCallScope loading(host, "onLoad", true);
              const CVarWrapper clock = registerClock(*host.consoleHandle());
              static_cast<void>(clock.getIntValue());
              host.consoleHandle()->log("loaded");
            },
            {},
            ""},
        Use{"a_variable_read_from_the_modules_unload",
            [](hostsim::Host &host) {
              // Registered before the forbidden scope opens, so the IsNull call is the one breach.
              // Even a question that changes nothing counts as a call to the host.
              const CVarWrapper clock = registerClock(*host.consoleHandle());
              callFromTheModulesUnload(
                  host, [&clock](hostsim::Host & /*on*/) { static_cast<void>(clock.IsNull()); });
            },
            ContractBreaches::of({{Breach::OutsideAHostCallback, 1}}),
            "! contract breach: host call outside a host callback (CVarWrapper::IsNull, from "
            "the module's unload)"},
        Use{"a_ball_read_in_the_hook_that_got_it",
            [](hostsim::Host &host) {
              // The ball is got and read within one run of the hook, which is the lifetime a game
              // object has.
              host.gameHandle()->HookEvent(hostsim::GoalScoredEvent,
                                           [&host](const std::string & /*event*/) {
                                             const BallWrapper ball =
                                                 host.gameHandle()->GetCurrentGameState().GetBall();
                                             static_cast<void>(ball.GetVelocity());
                                           });
              hostsim::raiseGoal(host);
              host.dropPluginRegistrations();
            },
            {},
            ""},
        Use{"a_ball_kept_into_the_next_vehicle_input",
            [](hostsim::Host &host) {
              // The second vehicle input is a new call even though it runs the same hook, so the
              // ball kept from the first is already stale.
              keepTheBallFromOneHookToTheNext(host, hostsim::VehicleInputEvent);
            },
            ContractBreaches::of({{Breach::GameObjectAfterItsCall, 1}}),
            "! contract breach: game object used after the call that got it "
            "(ActorWrapper::operator bool, from the hook of Function TAGame.Car_TA.SetVehicleInput)"},
        Use{"a_ball_kept_into_the_goals_hook",
            [](hostsim::Host &host) {
              keepTheBallFromOneHookToTheNext(host, hostsim::GoalScoredEvent);
            },
            ContractBreaches::of({{Breach::GameObjectAfterItsCall, 1}}),
            "! contract breach: game object used after the call that got it "
            "(ActorWrapper::GetVelocity, from the hook of "
            "Function TAGame.GameEvent_Soccar_TA.EventGoalScored)"},
        Use{"a_variable_registered_twice",
            [](hostsim::Host &host) {
              // The first registration is in order and the second is the breach, so two calls
              // count as one.
              registerInOnLoad(host, [](CVarManagerWrapper &console) {
                registerClock(console);
                registerClock(console);
              });
            },
            ContractBreaches::of({{Breach::NameRegisteredTwice, 1}}),
            "! contract breach: console name registered twice "
            "(CVarManagerWrapper::registerCvar, from onLoad)"},
        Use{"a_command_registered_twice",
            [](hostsim::Host &host) {
              registerInOnLoad(host, [](CVarManagerWrapper &console) {
                registerReset(console);
                registerReset(console);
              });
              host.dropPluginRegistrations();
            },
            ContractBreaches::of({{Breach::NameRegisteredTwice, 1}}),
            "! contract breach: console name registered twice "
            "(CVarManagerWrapper::registerNotifier, from onLoad)"},
        Use{"a_command_named_as_the_hosts_own",
            [](hostsim::Host &host) {
              // The host's own commands occupy their names from the start, so a single
              // registration is enough for a breach.
              registerInOnLoad(host, [](CVarManagerWrapper &console) {
                console.registerNotifier(
                    "writeconfig", [](const std::vector<std::string> & /*words*/) {}, "", 0);
              });
            },
            ContractBreaches::of({{Breach::NameRegisteredTwice, 1}}),
            "! contract breach: console name registered twice "
            "(CVarManagerWrapper::registerNotifier, from onLoad)"},
        Use{"a_variable_named_as_a_command",
            [](hostsim::Host &host) {
              // Commands and variables share one set of names, so a variable cannot take the name
              // of a registered command.
              registerInOnLoad(host, [](CVarManagerWrapper &console) {
                registerReset(console);
                console.registerCvar("shotclock_reset", "0", "", true, false, 0.0F, false, 0.0F,
                                     true);
              });
              host.dropPluginRegistrations();
            },
            ContractBreaches::of({{Breach::NameRegisteredTwice, 1}}),
            "! contract breach: console name registered twice "
            "(CVarManagerWrapper::registerCvar, from onLoad)"},
        Use{"a_variable_named_with_a_blank",
            [](hostsim::Host &host) {
              // The word before the blank has nine letters, so the blank is byte 10, counted from
              // one.
              registerInOnLoad(host, [](CVarManagerWrapper &console) {
                console.registerCvar("shotclock goals", "0", "", true, false, 0.0F, false, 0.0F,
                                     true);
              });
            },
            ContractBreaches::of({{Breach::NameConfigCannotHold, 1}}),
            "! contract breach: variable name config.cfg cannot hold: \"shotclock goals\" has a "
            "blank at byte 10 (CVarManagerWrapper::registerCvar, from onLoad)"},
        Use{"the_same_names_registered_again_in_the_next_load",
            [](hostsim::Host &host) {
              for (int load = 0; load < 2; ++load) {
                registerInOnLoad(host, [](CVarManagerWrapper &console) {
                  registerClock(console);
                  registerReset(console);
                });
                // Dropping the registrations frees both names. Without this the second round would
                // count two breaches.
                host.dropPluginRegistrations();
              }
            },
            {},
            ""}),
    [](const auto &test) { return std::string(test.param.name); });

// The host is gone, so only the process's count can show it.
TEST(ContractBreaches, AWrapperUsedAfterItsHostIsCountedForTheProcessAndReachesNothing) {
  // Held outside the block so that all three wrappers outlive the host they came from.
  std::optional<CVarManagerWrapper> console;
  std::optional<CVarWrapper> variable;
  std::optional<GameWrapper> game;
  {
    hostsim::Host host;
    console.emplace(*host.consoleHandle());
    game.emplace(*host.gameHandle());
    variable.emplace(
        console->registerCvar("velorim_shots", "0", "", true, false, 0.0F, false, 0.0F, true));
  }
  // Taken once the host is gone, so that nothing done during its life enters the difference.
  const ContractBreaches before = hostsim::Host::processContractBreaches();
  // Copying and dropping are allowed at any time.
  const CVarWrapper copy(*variable); // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(hostsim::Host::processContractBreaches(), before);

  console->log("after the host");
  variable->setValue("7");
  EXPECT_EQ(variable->getStringValue(), "");
  EXPECT_FALSE(game->IsInGame());
  // The four are log, setValue, getStringValue and IsInGame; the copy made above adds none.
  EXPECT_EQ(hostsim::Host::processContractBreaches() - before,
            ContractBreaches::of({{Breach::WrapperAfterItsHost, 4}}));
}

} // namespace

namespace {

// What each breach does instead of harm: a refused call reaches nothing and registers nothing.
TEST(ContractBreaches, ACallOutsideAHostCallbackReachesNothingAndRegistersNothing) {
  // Makes six different calls from a scope that forbids them, then looks for traces of each: no
  // log line, no registration, no callback run and no changed value.
  hostsim::Host host;
  // Registered while calls are still allowed, so the refused write and read below act on a
  // variable that exists.
  CVarWrapper clock = host.consoleHandle()->registerCvar("shotclock_seconds", "30", "", true, false,
                                                         0.0F, false, 0.0F, true);
  bool ran = false;
  {
    const hostsim::PluginCallScope release(host, "the plug-in's release", false);
    host.consoleHandle()->log("shot clock destroyed");
    host.gameHandle()->SetTimeout([&ran](GameWrapper * /*game*/) { ran = true; }, 0.1F);
    host.gameHandle()->HookEvent(hostsim::GoalScoredEvent,
                                 [&ran](const std::string & /*event*/) { ran = true; });
    clock.setValue("12");
    // A refused read gives an empty text, not the 30 the variable holds.
    EXPECT_EQ(clock.getStringValue(), "");
    EXPECT_FALSE(host.gameHandle()->GetCurrentGameState());
  }
  EXPECT_TRUE(host.consoleLog().empty());
  // Checked after the scope has closed: the timeout and the hook were dropped at the call, not put
  // off until later.
  EXPECT_EQ(host.registrations(), hostsim::Registrations{});
  host.advanceClock(hostsim::NanosecondsPerSecond);
  hostsim::raiseGoal(host);
  EXPECT_FALSE(ran);
  // The same wrapper works again once the scope has ended, and the value shows that 12 was never
  // stored.
  EXPECT_EQ(clock.getStringValue(), "30");
  // One for each call above; the refused game state refers to no host, so reading it is none.
  EXPECT_EQ(host.contractBreaches()[Breach::OutsideAHostCallback], 6);
}

// Within its own hook the ball is valid and reads 10. In the goal's hook the same wrapper must act
// as no ball, giving false and a velocity of zero.
TEST(ContractBreaches, ABallKeptPastItsCallIsNoBallAnyMore) {
  hostsim::Host host;
  std::optional<BallWrapper> kept;
  host.gameHandle()->HookEvent(hostsim::VehicleInputEvent, [&](const std::string & /*event*/) {
    kept = host.gameHandle()->GetCurrentGameState().GetBall();
    EXPECT_TRUE(*kept);
    EXPECT_EQ(kept->GetVelocity().X, 10.0F);
  });
  // Both start at values the checks below reject, so the test cannot pass if the goal's hook does
  // not run.
  bool alive = true;
  float speed = -1.0F;
  host.gameHandle()->HookEvent(hostsim::GoalScoredEvent, [&](const std::string & /*event*/) {
    alive = static_cast<bool>(*kept);
    speed = kept->GetVelocity().X;
  });
  host.setInGame(true);
  host.setBallVelocity({10.0F, 0.0F, 0.0F});
  hostsim::raiseVehicleInput(host);
  // Another ball, then none: the kept wrapper must read neither.
  host.setBallVelocity({99.0F, 0.0F, 0.0F});
  host.setBallValid(false);
  hostsim::raiseGoal(host);
  EXPECT_FALSE(alive);
  EXPECT_EQ(speed, 0.0F);
  // Testing the ball and reading its velocity count separately.
  EXPECT_EQ(host.contractBreaches()[Breach::GameObjectAfterItsCall], 2);
  host.dropPluginRegistrations();
}

// Repeats a command, then a variable, then gives a variable the command's name. The first owner of
// the name must be unaffected each time.
TEST(ContractBreaches, TheFirstRegistrationOfANameStays) {
  hostsim::Host host;
  std::vector<std::string> ran;
  CVarManagerWrapper &console = *host.consoleHandle();
  console.registerNotifier(
      "shotclock_reset",
      [&ran](const std::vector<std::string> & /*words*/) { ran.emplace_back("first"); }, "", 0);
  console.registerNotifier(
      "shotclock_reset",
      [&ran](const std::vector<std::string> & /*words*/) { ran.emplace_back("second"); }, "", 0);
  host.enterConsoleLine("shotclock_reset");
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  // The second handler is not merely skipped when the command runs; it was never registered.
  EXPECT_EQ(host.registrations().commands, 1U);

  CVarWrapper first = registerClock(console);
  first.setValue("12");
  // The second wrapper is the first variable, as it is: its default is not taken.
  const CVarWrapper second =
      console.registerCvar("shotclock_seconds", "45", "", true, false, 0.0F, false, 0.0F, true);
  EXPECT_EQ(second.getStringValue(), "12");
  // The second registration asked for no limits, yet 500 is still cut to 60, so the first one's
  // limits remain in force.
  first.setValue("500");
  EXPECT_EQ(second.getStringValue(), "60");

  const CVarWrapper shadow =
      console.registerCvar("shotclock_reset", "0", "", true, false, 0.0F, false, 0.0F, true);
  // Here the name belongs to a command, so there is no earlier variable to hand back and the
  // wrapper is null.
  EXPECT_TRUE(shadow.IsNull());
  // One each for the repeated command, the repeated variable and the variable named as a command.
  EXPECT_EQ(host.contractBreaches()[Breach::NameRegisteredTwice], 3);
  host.dropPluginRegistrations();
}

TEST(ContractBreaches, EveryEventHookedIsListedForTheDriverToCompareWithTheOnesItRaises) {
  hostsim::Host host;
  host.gameHandle()->HookEvent("Function TAGame.GameEvent_Soccar_TA.OnOvertimeUpdated",
                               [](const std::string & /*event*/) {});
  host.gameHandle()->HookEvent(hostsim::GoalScoredEvent, [](const std::string & /*event*/) {});
  // Dropping the hooks must not empty the list, which can therefore still be read after a plug-in
  // has unloaded.
  host.dropPluginRegistrations();
  // The goal's event comes first although it was hooked second, so the list does not follow the
  // order of hooking.
  EXPECT_EQ(host.hookedEvents(),
            (std::vector<std::string>{"Function TAGame.GameEvent_Soccar_TA.EventGoalScored",
                                      "Function TAGame.GameEvent_Soccar_TA.OnOvertimeUpdated"}));
  EXPECT_TRUE(hostsim::raisesEvent(hostsim::GoalScoredEvent));
  EXPECT_FALSE(hostsim::raisesEvent("Function TAGame.GameEvent_Soccar_TA.OnOvertimeUpdated"));
  // Hooking an event that is never raised is not a breach; it just shows up in the comparison
  // above.
  EXPECT_EQ(host.contractBreaches(), ContractBreaches{});
}

} // namespace
