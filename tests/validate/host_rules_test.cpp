// The host checks against modules that break none of the host's rules but do what a check must
// not assume away (a timer that re-arms itself for ever), and against modules that throw, crash
// or keep themselves loaded: each is reported for what it is, where it happened.
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/Validate.h"
#include "hostsim/validator/ChildRun.h"
#include "support/Sanitizers.h"
#include "support/ValidatorReport.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using velorim::testing::runValidator;
using velorim::testing::ValidatorReport;

bool childProcesses() {
  return hostsim::validate::childProcessesAvailable();
}

TEST(HostRules, AModuleWhoseTimerReArmsItselfForEverPassesTheWholeBattery) {
  if (!childProcesses()) {
    GTEST_SKIP() << "a check that waited for the timer to stop would hang this process";
  }
  // A check that waits for every timeout to be gone gives no answer within the limit.
  const ValidatorReport outcome =
      runValidator({"--module", REARMING_MODULE_PATH, "--seed", "11", "--cycles", "20", "--events",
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
  const ValidatorReport outcome = runValidator(arguments);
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
                  "(load, timed steps, goals, unload): the event "
                  "\"Function TAGame.GameEvent_Soccar_TA.EventGoalScored\" threw: the "
                  "module's own failure on a goal\n"},
        ThrowCase{"OnAGoalInProcess", THROWS_ON_GOAL_MODULE_PATH, true,
                  "(load, timed steps, goals, unload): the event "
                  "\"Function TAGame.GameEvent_Soccar_TA.EventGoalScored\" threw: the "
                  "module's own failure on a goal\n"}),
    [](const ::testing::TestParamInfo<ThrowCase> &param) { return std::string(param.param.name); });

TEST(HostRules, AModuleThatKeepsItselfLoadedFailsTheCycles) {
  const ValidatorReport outcome =
      runValidator({"--module", PINS_ITSELF_MODULE_PATH, "--seed", "3", "--cycles", "2", "--only",
                    "^load-unload-cycles$", "--in-process"});
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("after unload the module's image is still loaded"), std::string::npos)
      << outcome.out;
}

} // namespace

namespace {

#ifdef _WIN32
constexpr const char *CrashCause = "crashed by exception 0xC0000005 (access violation)";
#else
// AddressSanitizer takes the signal after the child has said where it was, and exits 1.
constexpr const char *CrashCause = velorim::testing::AddressSanitized
                                       ? "the child exited with status 1 without an answer"
                                       : "crashed by signal 11 (Segmentation fault)";
#endif

// The report line of `check` in `out`, or "".
std::string reportLine(const std::string &out, const std::string &check) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("FAIL " + check + ": ", 0) == 0 || line.rfind("PASS " + check, 0) == 0) {
      return line;
    }
  }
  return {};
}

} // namespace

// The crash names the step, what the check was doing and the call into the module under way,
// and gives the command that runs the check again; that command, run as a person would, crashes
// at the same place.
TEST(HostRules, ACrashIsReportedWithItsStepAndEventAndACommandThatCrashesItAgain) {
  if (!childProcesses()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const ValidatorReport outcome =
      runValidator({"--module", CRASHES_ON_GOAL_MODULE_PATH, "--seed", "5", "--cycles", "3",
                    "--only", "^load-unload-cycles$"});
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  const std::string line = reportLine(outcome.out, "load-unload-cycles");
  // Appended rather than added up: GCC 12 at -O2 takes a chain of + on short strings for a
  // write past the first one's buffer (-Warray-bounds).
  std::string where = "FAIL load-unload-cycles: ";
  where.append(CrashCause).append(" at seed 5 step ");
  ASSERT_EQ(line.rfind(where, 0), 0U) << outcome.out;
  const std::string during = " (load, timed steps, goals, unload, during the event \"Function "
                             "TAGame.GameEvent_Soccar_TA.EventGoalScored\"); again with: ";
  const auto again = line.find(during);
  ASSERT_NE(again, std::string::npos) << line;
  const std::string command = line.substr(again + during.size());
  ASSERT_EQ(command.rfind("hostsim validate --module ", 0), 0U) << command;
#ifndef _WIN32
  // The words are quoted for a POSIX shell; the program is this build's hostsim.
  std::string run = "'";
  run.append(HOSTSIM_PATH).append("'").append(command.substr(std::string("hostsim").size()));
  // Through a shell on purpose: what is checked is how one reads the quoted words.
  FILE *const pipe = ::popen((run + " 2>&1").c_str(), "r"); // NOLINT(bugprone-command-processor)
  ASSERT_NE(pipe, nullptr) << run;
  std::string rerun;
  char buffer[4096];
  for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    rerun.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << rerun;
  EXPECT_EQ(reportLine(rerun, "load-unload-cycles"), line) << rerun;
#endif
}
