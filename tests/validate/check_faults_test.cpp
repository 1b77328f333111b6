// Each host check fails on a module that breaks the rule it states, naming the rule: a check
// that passes every module proves nothing. Each case runs the one check (--only) on its module.
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/Validate.h"
#include "hostsim/validator/ChildRun.h"
#include "support/TestDirectory.h"
#include "support/ValidatorReport.h"

namespace {

using velorim::testing::ValidatorReport;

ValidatorReport runChecks(std::vector<std::string> arguments, bool inChild) {
  if (!inChild || !hostsim::validate::childProcessesAvailable()) {
    // Room first: GCC 12 at -O3, with this inlined into a test, takes the braced list's vector
    // for full and reports the added argument as written past its end.
    arguments.reserve(arguments.size() + 1);
    arguments.emplace_back("--in-process");
  }
  return velorim::testing::runValidator(arguments);
}

// The one FAIL line of the report, or "".
std::string failLine(const std::string &out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("FAIL ", 0) == 0) {
      return line;
    }
  }
  return {};
}

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    parts.push_back(part);
  }
  return parts;
}

void expectFails(const ValidatorReport &outcome, const std::string &check,
                 const std::string &begins, const std::string &says) {
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  const std::string line = failLine(outcome.out);
  EXPECT_EQ(line.rfind("FAIL " + check + ": " + begins, 0), 0U) << outcome.out;
  EXPECT_NE(line.find(says), std::string::npos) << "expected \"" << says << "\"\n" << outcome.out;
  EXPECT_NE(outcome.out.find("\n0 passed, 1 failed, 0 skipped\n"), std::string::npos)
      << outcome.out;
}

// The record modules, in the order of RECORD_FAULT, and what export-record says of each.
TEST(CheckFaults, ExportRecordRefusesARecordBreakingAnyOneOfItsRules) {
  const std::vector<std::string> modules = split(RECORD_FAULT_MODULE_PATHS, '|');
  const char *const refusals[] = {
      "apiVersion is 94, not 95",
      "bytes 4 to 7 are not zero",
      "sourceFileName is null",
      "pluginClassName is empty",
      "pluginKind is 2: bit 0, an ordinary plug-in, is not set",
      "bytes 44 to 47 are not zero",
      "createFunction is not the exported getPlugin",
      "destroyFunction is not the exported deleteMe",
      "the module exports no \"exports\"",
      "getPlugin or deleteMe is not exported",
      "pluginClassName is null",
      "pluginDisplayName is null",
      "versionString is null",
  };
  ASSERT_EQ(modules.size(), std::size(refusals));
  for (std::size_t i = 0; i < modules.size(); ++i) {
    SCOPED_TRACE(modules[i]);
    expectFails(
        runChecks({"--module", modules[i], "--seed", "11", "--only", "^export-record$"}, false),
        "export-record", "seed 11 step 1 (reading the export record): ", refusals[i]);
  }
}

// The instance modules, in the order of INSTANCE_FAULT, with the step instance-rules stops at
// and what it says. Run in a child, since a broken deleteMe may keep host wrappers past the check.
TEST(CheckFaults, InstanceRulesRefuseAModuleBreakingAnyOneOfThem) {
  const std::vector<std::string> modules = split(INSTANCE_FAULT_MODULE_PATHS, '|');
  struct Refusal {
    const char *step;
    const char *says;
  };
  const Refusal refusals[] = {
      {"1 (getPlugin twice)", "getPlugin gave no plug-in"},
      {"1 (getPlugin twice)", "the second getPlugin gave another holder address"},
      {"1 (getPlugin twice)", "the second getPlugin made another object"},
      {"1 (getPlugin twice)", "the holder's use count is 2 after two getPlugin calls, not 1"},
      {"2 (deleteMe twice)", "the holder is not empty after deleteMe"},
      {"2 (deleteMe twice)", "the object's console handle was not released by deleteMe"},
      {"2 (deleteMe twice)", "a second deleteMe changed something"},
      {"3 (getPlugin after deleteMe)", "getPlugin after deleteMe gave another holder address"},
      {"3 (getPlugin after deleteMe)",
       "the object after deleteMe is not fresh: its host handles are filled"},
      {"4 (a held copy outlives deleteMe)", "the held copy changed with deleteMe"},
      {"4 (a held copy outlives deleteMe)",
       "the object behind the held copy lost its console handle at deleteMe"},
      {"4 (a held copy outlives deleteMe)",
       "getPlugin while a copy is held did not make a second, separate object"},
      {"4 (a held copy outlives deleteMe)",
       "releasing the held copy did not release the object's console handle"},
  };
  ASSERT_EQ(modules.size(), std::size(refusals));
  for (std::size_t i = 0; i < modules.size(); ++i) {
    SCOPED_TRACE(modules[i]);
    expectFails(
        runChecks({"--module", modules[i], "--seed", "16", "--only", "^instance-rules$"}, true),
        "instance-rules", std::string("seed 16 step ") + refusals[i].step + ": ", refusals[i].says);
  }
}

// Without getPlugin and deleteMe there is no instance to judge, and the check says so.
TEST(CheckFaults, InstanceRulesRefuseAModuleExportingNoGetPlugin) {
  const std::vector<std::string> records = split(RECORD_FAULT_MODULE_PATHS, '|');
  ASSERT_GE(records.size(), 10U);
  expectFails(
      runChecks({"--module", records[9], "--seed", "16", "--only", "^instance-rules$"}, true),
      "instance-rules", "seed 16: ", "getPlugin or deleteMe is not exported");
}

// The host drops what a module registered once onUnload returns; what the module registers
// after that (here, as it is destroyed) the host refuses, so nothing is left behind to run in the
// next load, and the cycles fail the module for the breach, whichever kind of registration.
TEST(CheckFaults, TheCyclesFailAModuleLeavingAnyKindOfRegistrationAfterUnload) {
  struct Case {
    const char *module;
    const char *operation;
  };
  const Case cases[] = {
      {DRAWABLE_AFTER_UNLOAD_MODULE_PATH, "GameWrapper::RegisterDrawable"},
      {COMMAND_AFTER_UNLOAD_MODULE_PATH, "CVarManagerWrapper::registerNotifier"},
      {TIMEOUT_AFTER_UNLOAD_MODULE_PATH, "GameWrapper::SetTimeout"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.module);
    expectFails(runChecks({"--module", c.module, "--seed", "12", "--cycles", "3", "--only",
                           "^load-unload-cycles$"},
                          true),
                "load-unload-cycles", "the module broke the host's contracts: ",
                std::string("3 host calls outside a host callback (the last ") + c.operation +
                    ", from the plug-in's release)");
  }
}

TEST(CheckFaults, TheEventStreamsFailAModuleKeepingOneCanvasPastItsFrame) {
  expectFails(runChecks({"--module", ONE_CANVAS_KEEPING_MODULE_PATH, "--seed", "13", "--events",
                         "2000", "--only", "^host-event-streams$"},
                        true),
              "host-event-streams", "seed 13 step ",
              "): the module keeps a frame's canvas after the frame");
}

// One timeout a frame: after the 17th frame the module holds 17 more than its console, its game
// and the drawable it registered at load, one past the room the streams give.
TEST(CheckFaults, TheEventStreamsFailAModuleWhoseHoldFollowsTheEvents) {
  expectFails(runChecks({"--module", TIMEOUT_PER_FRAME_MODULE_PATH, "--seed", "14", "--events",
                         "3000", "--only", "^host-event-streams$"},
                        true),
              "host-event-streams", "seed 14 step ",
              "): the module holds 20 host wrappers and registrations, 3 after load");
}

// Sets `name`, or removes it for nothing.
void setEnvironment(const char *name, const std::optional<std::string> &value) {
#ifdef _WIN32
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Modules that break what config-crash-persistence holds a session to: one writes config.cfg
// itself, so that the file holds what no save of the host wrote, or holds a line no host reads;
// one ends the session before any kill could. Each run's scratch folder is under the test's own.
TEST(CheckFaults, ConfigCrashPersistenceFailsASessionBreakingAnyOneOfItsRules) {
  if (!hostsim::validate::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  struct Case {
    const char *module;
    const char *says;
    // Further on in the same line, after the digests; empty for none.
    const char *thenSays;
  };
  const Case cases[] = {
      {CONFIG_TAMPERING_MODULE_PATH, "): config.cfg holds neither the last configuration written (",
       ") nor the one under way (none), but "},
      {CONFIG_BREAKING_MODULE_PATH, "): config.cfg is not whole after the kill: line 1: ", ""},
      {EXITING_MODULE_PATH, "): the session ended by itself before the kill, exiting", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.module);
    const velorim::testing::TestDirectory folder;
    const std::string where = folder.path().string();
    const char *names[] = {"TMPDIR", "TMP", "TEMP"};
    std::vector<std::optional<std::string>> before;
    for (const char *name : names) {
      const char *value = std::getenv(name);
      before.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
      setEnvironment(name, where);
    }
    setEnvironment("VALIDATE_FAULT_TAMPER_IN", where);
    // The kill comes 5 to 300 ms into a session, the tampering modules' load takes a second: a
    // run whose kill comes before the module wrote the file passes, the next ones find the file.
    const ValidatorReport outcome = runChecks({"--module", c.module, "--seed", "15", "--crash-runs",
                                               "6", "--only", "^config-crash-persistence$"},
                                              true);
    for (std::size_t i = 0; i < std::size(names); ++i) {
      setEnvironment(names[i], before[i]);
    }
    setEnvironment("VALIDATE_FAULT_TAMPER_IN", std::nullopt);
    expectFails(outcome, "config-crash-persistence", "seed 15 step ", c.says);
    EXPECT_NE(failLine(outcome.out).find(c.thenSays), std::string::npos) << outcome.out;
  }
}

} // namespace
