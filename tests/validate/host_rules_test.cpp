// The host checks against modules that break none of the host's rules but do what a check must
// not assume away (a timer that re-arms itself for ever), and against modules that throw, crash
// or keep themselves loaded: each is reported for what it is, where it happened.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/Validate.h"
#include "hostsim/validator/ChildRun.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome validate(const std::vector<std::string> &arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = hostsim::validate::run(arguments, out, err);
  return {status, out.str() + err.str()};
}

bool childProcesses() {
  return hostsim::validate::childProcessesAvailable();
}

TEST(HostRules, AModuleWhoseTimerReArmsItselfForEverPassesTheWholeBattery) {
  if (!childProcesses()) {
    GTEST_SKIP() << "a check that waited for the timer to stop would hang this process";
  }
  // A check that waits for every timeout to be gone gives no answer within the limit.
  const Outcome outcome =
      validate({"--module", REARMING_MODULE_PATH, "--seed", "11", "--cycles", "20", "--events",
                "3000", "--crash-runs", "2", "--timeout", "30"});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_NE(outcome.out.find(" passed, 0 failed, 0 skipped\n"), std::string::npos) << outcome.out;
}

struct ThrowCase {
  const char *name;
  const char *module;
  bool inProcess;
  // What the report line says after "FAIL load-unload-cycles: seed 7 step N ".
  const char *said;
};

class Throws : public ::testing::TestWithParam<ThrowCase> {};

// The exception's type and text live in the module, which the unwinding unloads: its text must
// be taken before the image goes, and the report says where it was thrown.
TEST_P(Throws, IsReportedWithItsTextAndStepWithoutCrashingTheValidator) {
  const ThrowCase &which = GetParam();
  if (!which.inProcess && !childProcesses()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  std::vector<std::string> arguments{"--module", which.module, "--seed", "7",
                                     "--cycles", "2",          "--only", "^load-unload-cycles$"};
  if (which.inProcess) {
    arguments.emplace_back("--in-process");
  }
  const Outcome outcome = validate(arguments);
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("FAIL load-unload-cycles: seed 7 step "), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find(which.said), std::string::npos) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Modules, Throws,
    ::testing::Values(
        ThrowCase{"OnLoadInAChild", THROWS_IN_ONLOAD_MODULE_PATH, false,
                  "(load, timed steps, goals, unload): onLoad threw: the module's own failure in "
                  "onLoad\n"},
        ThrowCase{"OnLoadInProcess", THROWS_IN_ONLOAD_MODULE_PATH, true,
                  "(load, timed steps, goals, unload): onLoad threw: the module's own failure in "
                  "onLoad\n"},
        ThrowCase{"OnAGoalInAChild", THROWS_ON_GOAL_MODULE_PATH, false,
                  "(load, timed steps, goals, unload): threw: the module's own failure on a "
                  "goal\n"},
        ThrowCase{"OnAGoalInProcess", THROWS_ON_GOAL_MODULE_PATH, true,
                  "(load, timed steps, goals, unload): threw: the module's own failure on a "
                  "goal\n"}),
    [](const ::testing::TestParamInfo<ThrowCase> &param) { return std::string(param.param.name); });

TEST(HostRules, AModuleThatKeepsItselfLoadedFailsTheCycles) {
  const Outcome outcome = validate({"--module", PINS_ITSELF_MODULE_PATH, "--seed", "3", "--cycles",
                                    "2", "--only", "^load-unload-cycles$", "--in-process"});
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("after unload the module's image is still loaded"), std::string::npos)
      << outcome.out;
}

} // namespace
