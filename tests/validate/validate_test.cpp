// The validator: its battery passes on the module and its faults are caught, whether a module
// leaks, crashes or hangs; its own reading of saved texts and of the overlay.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "Platform.h"
#include "Rig.h"
#include "SavedTextReading.h"
#include "hostsim/Validate.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerCatchesSignals = true;
#else
constexpr bool SanitizerCatchesSignals = false;
#endif

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome validate(const std::vector<std::string> &arguments) {
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  outcome.status = hostsim::validate::run(arguments, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

std::string firstLine(const std::string &text) {
  return text.substr(0, text.find('\n'));
}

TEST(Validate, TheWholeBatteryPassesOnTheModuleInChildProcesses) {
  if (!hostsim::validate::platform::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const Outcome outcome = validate({"--module", VELORIM_MODULE_PATH, "--seed", "7", "--cycles",
                                    "40", "--events", "4000", "--crash-runs", "3"});
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("\n7 passed, 0 failed\n"), std::string::npos) << outcome.out;
}

TEST(Validate, TheBatteryPassesInProcessToo) {
  const Outcome outcome =
      validate({"--module", VELORIM_MODULE_PATH, "--seed", "8", "--cycles", "20", "--events",
                "2000", "--in-process", "--only", "^(instance-rules|random-event-streams)$"});
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("\n2 passed, 0 failed\n"), std::string::npos) << outcome.out;
}

TEST(Validate, AModuleThatKeepsAUseOfTheConsoleFailsTheCyclesNamingSeedAndStep) {
  if (!hostsim::validate::platform::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const Outcome outcome = validate({"--module", LEAKY_MODULE_PATH, "--seed", "3", "--cycles", "5",
                                    "--only", "^load-unload-cycles$"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("FAIL load-unload-cycles: seed 3 step 1 "), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("use counts after unload"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n0 passed, 1 failed\n"), std::string::npos) << outcome.out;
}

TEST(Validate, AModuleThatCrashesIsReportedWithItsSignalAndTheBatteryGoesOn) {
  if (!hostsim::validate::platform::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const auto json = std::filesystem::temp_directory_path() / "hostsim-validate-test-crash.json";
  const Outcome outcome =
      validate({"--module", CRASHING_MODULE_PATH, "--cycles", "2", "--only",
                "^(load-unload-cycles|export-record)$", "--json", json.string()});
  EXPECT_EQ(outcome.status, 1);
  // AddressSanitizer catches the signal itself, reports it and exits with status 1.
  const char *crash =
      SanitizerCatchesSignals
          ? "FAIL load-unload-cycles: the child exited with status 1 without an answer"
          : "FAIL load-unload-cycles: crashed by signal 11";
  EXPECT_NE(outcome.out.find(crash), std::string::npos) << outcome.out;
  // The record of this module is well formed: the check after the crash still ran and passed.
  EXPECT_NE(outcome.out.find("PASS export-record\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n1 passed, 1 failed\n"), std::string::npos) << outcome.out;
  std::ifstream in(json);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  EXPECT_NE(text.find("\"name\": \"load-unload-cycles\", \"passed\": false"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"failed\": 1"), std::string::npos) << text;
  std::filesystem::remove(json);
}

TEST(Validate, AModuleThatHangsIsReportedAsGivingNoAnswer) {
  if (!hostsim::validate::platform::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const Outcome outcome = validate({"--module", HANGING_MODULE_PATH, "--cycles", "2", "--timeout",
                                    "1", "--only", "^load-unload-cycles$"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("FAIL load-unload-cycles: no answer in 1 s"), std::string::npos)
      << outcome.out;
}

TEST(Validate, ListNamesEveryCheckInOrder) {
  const Outcome outcome = validate({"--list"});
  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> names;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    names.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"export-record", "instance-rules", "load-unload-cycles",
                                      "saved-state-round-trip", "random-event-streams",
                                      "first-three-seconds", "crash-persistence"}));
}

TEST(Validate, UnusableArgumentsGetAClearMessageAndStatus2) {
  EXPECT_EQ(firstLine(validate({"--cycles", "many"}).err),
            "hostsim validate: --cycles needs a whole number from 1 to 100000000");
  EXPECT_EQ(validate({"--cycles", "many"}).status, 2);
  EXPECT_EQ(validate({"--only", "("}).status, 2);
  EXPECT_EQ(validate({"--only", "no-such-check"}).status, 2);
  EXPECT_EQ(validate({"--module", "/nonexistent/Velorim.so"}).status, 2);
  EXPECT_EQ(firstLine(validate({"--frobnicate"}).err),
            "hostsim validate: unknown argument '--frobnicate'");
}

TEST(SavedTextReading, ReadsCountFieldsByTheNumberRule) {
  using hostsim::validate::reading::countField;
  for (const char *seven : {" 7", "+7", "007", "7 ", "7x", "7.9", "7e3"}) {
    EXPECT_EQ(countField(seven), 7) << seven;
  }
  EXPECT_EQ(countField("0x1F"), 0);
  EXPECT_EQ(countField("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(countField("2147483647"), 2147483647);
  for (const char *rejected : {"", " ", "abc", "-", "+ 5", "2147483648", "-2147483649"}) {
    EXPECT_FALSE(countField(rejected).has_value()) << rejected;
  }
}

TEST(SavedTextReading, CutsCountsIntoFieldsAtCommas) {
  using hostsim::validate::reading::countFields;
  EXPECT_TRUE(countFields("").empty());
  EXPECT_EQ(countFields("1,2,3").size(), 3U);
  EXPECT_EQ(countFields("1,2,3,").size(), 3U);
  EXPECT_EQ(countFields("5,,7"), (std::vector<std::string_view>{"5", "", "7"}));
  EXPECT_EQ(countFields(",").size(), 1U);
}

TEST(OverlayReading, RefusesAFrameWithATileMissing) {
  hostsim::validate::Rig rig(VELORIM_MODULE_PATH, {});
  rig.load();
  rig.host().setInGame(true);
  hostsim::RecordingCanvas canvas(Vector2{1920, 1080});
  rig.host().drawFrame(canvas);
  std::string why;
  ASSERT_TRUE(hostsim::validate::readOverlay(canvas.calls(), Vector2{1920, 1080}, why).has_value())
      << why;
  auto calls = canvas.calls();
  calls.erase(calls.begin() + 1, calls.begin() + 7);
  EXPECT_FALSE(hostsim::validate::readOverlay(calls, Vector2{1920, 1080}, why).has_value());
  EXPECT_NE(why.find("not 911"), std::string::npos) << why;
  rig.unload();
}

} // namespace
