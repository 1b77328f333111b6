// The validator: its battery passes on the module and its faults are caught, whether a module
// leaks, crashes or hangs; its own reading of saved texts and of the overlay.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>
#endif

#include "Overlay.h"
#include "SavedTextReading.h"
#include "hostsim/Validate.h"
#include "hostsim/platform/Memory.h"
#include "hostsim/platform/ProcessResources.h"
#include "hostsim/validator/ChildRun.h"
#include "hostsim/validator/Profile.h"
#include "support/Sanitizers.h"
#include "support/TestDirectory.h"

namespace {

using velorim::testing::AddressSanitized;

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

// Whether a line of `text` is `line`, or starts with it when `line` ends in ": ".
bool hasLine(const std::string &text, const std::string &line) {
  std::istringstream lines(text);
  const bool prefix = line.size() >= 2 && line.compare(line.size() - 2, 2, ": ") == 0;
  for (std::string seen; std::getline(lines, seen);) {
    if (prefix ? seen.rfind(line, 0) == 0 : seen == line) {
      return true;
    }
  }
  return false;
}

// The first line of `text` that starts with `prefix`, or "".
std::string lineStartingWith(const std::string &text, const std::string &prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return {};
}

std::string firstLine(const std::string &text) {
  return text.substr(0, text.find('\n'));
}

// Neither fault crashes, so both are caught in process too where there are no child processes.
// Where there are, the child keeps what the module leaks from the test's own leak check.
std::vector<std::string> withChildrenWherePossible(std::vector<std::string> arguments) {
  if (!hostsim::validate::childProcessesAvailable()) {
    arguments.emplace_back("--in-process");
  }
  return arguments;
}

TEST(Validate, TheWholeBatteryPassesOnTheModuleInChildProcesses) {
  if (!hostsim::validate::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const Outcome outcome = validate({"--module", VELORIM_MODULE_PATH, "--seed", "7", "--cycles",
                                    "40", "--events", "4000", "--crash-runs", "3"});
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("\nhost checks and the profile Velorim\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\n10 passed, 0 failed, 0 skipped\n"), std::string::npos)
      << outcome.out;
}

// Every check registered for `profile` (the host checks alone for "") has its line in the report:
// passed, or skipped where it cannot run, and counted in the summary either way.
void expectEveryCheckPassedOrSkipped(const Outcome &outcome, std::string_view profile) {
  std::size_t passed = 0;
  std::size_t skipped = 0;
  for (const hostsim::validate::Check &check : hostsim::validate::batteryChecks(profile)) {
    if (check.needsChildProcesses && !hostsim::validate::childProcessesAvailable()) {
      ++skipped;
      EXPECT_TRUE(hasLine(outcome.out, "SKIP " + check.name + ": ")) << outcome.out;
    } else {
      ++passed;
      EXPECT_TRUE(hasLine(outcome.out, "PASS " + check.name)) << outcome.out;
    }
  }
  std::ostringstream summary;
  summary << passed << " passed, 0 failed, " << skipped << " skipped";
  EXPECT_TRUE(hasLine(outcome.out, summary.str())) << outcome.out;
}

// Whatever registers a check, the run reports it: passed, or skipped where it cannot run, and
// counted in the summary either way.
TEST(Validate, TheBatteryInProcessRunsEveryRegisteredCheck) {
  const Outcome outcome = validate({"--module", VELORIM_MODULE_PATH, "--seed", "8", "--cycles",
                                    "20", "--events", "2000", "--crash-runs", "1", "--in-process"});
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  expectEveryCheckPassedOrSkipped(outcome, "Velorim");
}

// A second plug-in, knowing nothing of Velorim, on the host checks alone: they hold for any
// module built against the host interface.
TEST(Validate, GoalTallyPassesTheHostChecksAloneHavingNoProfile) {
  const Outcome outcome = validate(
      withChildrenWherePossible({"--module", GOALTALLY_MODULE_PATH, "--seed", "9", "--cycles", "40",
                                 "--events", "4000", "--crash-runs", "2"}));
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(
      hasLine(outcome.out, "host checks only: no profile built in for the class \"GoalTally\""))
      << outcome.out;
  expectEveryCheckPassedOrSkipped(outcome, "");
}

TEST(Validate, AModuleThatKeepsAUseOfTheConsoleFailsTheCyclesNamingSeedAndStep) {
  const Outcome outcome =
      validate(withChildrenWherePossible({"--module", LEAKY_MODULE_PATH, "--seed", "3", "--cycles",
                                          "5", "--only", "^load-unload-cycles$"}));
  EXPECT_EQ(outcome.status, 1);
  // The step is a number; the rest is fixed.
  const std::string line = lineStartingWith(outcome.out, "FAIL load-unload-cycles: seed 3 step ");
  EXPECT_NE(line.find(" (load, timed steps, goals, unload): "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("use counts after unload"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n0 passed, 1 failed, 0 skipped\n"), std::string::npos)
      << outcome.out;
}

TEST(Validate, AModuleThatKeepsMemoryFromEveryLoadFailsTheCyclesAgainstTheBaseline) {
  if (AddressSanitized) {
    GTEST_SKIP() << "under AddressSanitizer LeakSanitizer, not the heap figure, finds leaks";
  }
  const Outcome outcome =
      validate(withChildrenWherePossible({"--module", GROWING_MODULE_PATH, "--seed", "4",
                                          "--cycles", "40", "--only", "^load-unload-cycles$"}));
  EXPECT_EQ(outcome.status, 1);
  // 8 KiB a load, and the allocator's own bytes on each block.
  const std::string line = lineStartingWith(outcome.out, "FAIL load-unload-cycles: seed 4 step ");
  constexpr std::string_view Kept = " (memory): the heap kept ";
  const auto at = line.find(Kept);
  ASSERT_NE(at, std::string::npos) << outcome.out;
  long long kept = 0;
  ASSERT_TRUE(std::istringstream(line.substr(at + Kept.size())) >> kept) << line;
  EXPECT_NE(line.find(" bytes a cycle beyond the baseline module ("), std::string::npos) << line;
  EXPECT_GE(kept, 8192) << line;
  EXPECT_LT(kept, 8192 + 1024) << line;
  EXPECT_NE(line.find(", over 36 cycles; bound 1024)"), std::string::npos) << line;
}

// What a load takes of the process and never gives back fails the cycles, named by its kind and
// counted, since the module runs out of it a thousand loads later. Each fault sits in a hooked
// event or a command that only a cycle running everything the module registered reaches. The
// baseline, judged against itself, passes.
TEST(Validate, AModuleThatKeepsAResourceFromEveryLoadFailsTheCyclesNamingKindAndCount) {
  struct Case {
    const char *module;
    // The line expected on this platform, or nothing where the module keeps nothing here.
    const char *failure;
  };
  // 40 cycles, the first 4 settling the loader: 36 judged.
  const Case cases[] = {
#if defined(_WIN32)
    {TLS_KEEPING_MODULE_PATH,
     "FAIL load-unload-cycles: seed 5 step 120 (resources): the module keeps 1 thread-local "
     "storage index a load (36 over 36 cycles; the baseline keeps 0)"},
    {FILE_KEEPING_MODULE_PATH,
     "FAIL load-unload-cycles: seed 5 step 120 (resources): the module keeps 1 handle a load "
     "(36 over 36 cycles; the baseline keeps 0)"},
#else
    // glibc's guards take no thread-local storage of the module's.
    {TLS_KEEPING_MODULE_PATH, nullptr},
    {FILE_KEEPING_MODULE_PATH,
     "FAIL load-unload-cycles: seed 5 step 120 (resources): the module keeps 1 file descriptor "
     "a load (36 over 36 cycles; the baseline keeps 0)"},
#endif
    {BASELINE_MODULE_PATH, nullptr},
  };
  for (const Case &c : cases) {
    const Outcome outcome = validate(withChildrenWherePossible(
        {"--module", c.module, "--seed", "5", "--cycles", "40", "--only", "^load-unload-cycles$"}));
    if (c.failure == nullptr) {
      EXPECT_EQ(outcome.status, 0) << c.module << "\n" << outcome.out << outcome.err;
      EXPECT_TRUE(hasLine(outcome.out, "PASS load-unload-cycles")) << c.module << "\n"
                                                                   << outcome.out;
    } else {
      EXPECT_EQ(outcome.status, 1) << c.module << "\n" << outcome.out << outcome.err;
      EXPECT_TRUE(hasLine(outcome.out, c.failure)) << c.module << "\n" << outcome.out;
    }
  }
}

// Memory kept within a session, all of it freed at unload, is no leak the cycles see: the event
// streams catch it as growth.
TEST(Validate, AModuleThatKeepsMemoryFromEveryFrameFailsTheEventStreamsOnGrowth) {
  if (AddressSanitized) {
    GTEST_SKIP() << "the sanitizer's allocator is not the C library's, whose figure this reads";
  }
  const Outcome outcome =
      validate(withChildrenWherePossible({"--module", FRAME_KEEPING_MODULE_PATH, "--seed", "6",
                                          "--events", "20000", "--only", "^host-event-streams$"}));
  EXPECT_EQ(outcome.status, 1);
  const std::string line = lineStartingWith(outcome.out, "FAIL host-event-streams: seed 6 ");
  EXPECT_NE(line.find(": the heap grew by "), std::string::npos) << outcome.out;
}

// The figures the cycles are judged by move with what the process holds, on every platform: a
// figure stuck at 0 (PrivateUsage under Wine) would pass any module.
TEST(MemoryFigures, RiseWhenTheTestAllocatesAndTouchesMemory) {
  struct Figure {
    const char *name;
    std::int64_t (*read)();
  };
  const Figure figures[] = {{"heap bytes in use", &hostsim::platform::heapBytesInUse},
                            {"resident bytes", &hostsim::platform::residentBytes}};
  constexpr std::size_t Blocks = 4096;
  constexpr std::size_t BlockSize = 1000;
  for (const Figure &figure : figures) {
    if (AddressSanitized && figure.read == &hostsim::platform::heapBytesInUse) {
      continue; // the sanitizer's allocator is not the C library's
    }
    const std::int64_t before = figure.read();
    ASSERT_GE(before, 0) << figure.name;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < Blocks; ++i) {
      blocks.push_back(std::make_unique<char[]>(BlockSize));
      std::memset(blocks.back().get(), 'x', BlockSize);
    }
    const std::int64_t after = figure.read();
    EXPECT_GE(after - before, static_cast<std::int64_t>(Blocks * BlockSize * 3 / 4))
        << figure.name << ": " << before << " then " << after;
  }
}

// The counts the cycles are judged by follow what the process takes and gives back, kind by kind:
// a count that stood still (GetProcessHandleCount answers 0 under Wine) would pass any module.
TEST(ProcessResources, CountWhatTheTestTakesAndGivesBack) {
  using hostsim::platform::Resource;
  struct Holding {
    const char *what;
    Resource kind;
    std::function<void()> take;
    std::function<void()> giveBack;
  };
  constexpr int Three = 3;
#if defined(_WIN32)
  std::vector<DWORD> indexes;
  std::vector<HANDLE> events;
  const Holding holdings[] = {
      {"TlsAlloc", Resource::TlsIndexes,
       [&] {
         for (int i = 0; i < Three; ++i) {
           indexes.push_back(TlsAlloc());
         }
       },
       [&] {
         for (const DWORD tls : indexes) {
           TlsFree(tls);
         }
       }},
      {"CreateEvent", Resource::Handles,
       [&] {
         for (int i = 0; i < Three; ++i) {
           events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
         }
       },
       [&] {
         for (const HANDLE event : events) {
           CloseHandle(event);
         }
       }},
  };
#else
  std::vector<int> files;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> threads;
  std::vector<void *> regions;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const Holding holdings[] = {
      {"open", Resource::FileDescriptors,
       [&] {
         for (int i = 0; i < Three; ++i) {
           files.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
         }
       },
       [&] {
         for (const int file : files) {
           close(file);
         }
       }},
      {"std::thread", Resource::Threads,
       [&] {
         for (int i = 0; i < Three; ++i) {
           threads.emplace_back([released] { released.wait(); });
         }
       },
       [&] {
         release.set_value();
         for (std::thread &thread : threads) {
           thread.join();
         }
       }},
      // Each of its own memory file, so that no two merge into one region of the list.
      {"mmap", Resource::Mappings,
       [&] {
         for (int i = 0; i < Three; ++i) {
           const int file = memfd_create("process-resources-test", MFD_CLOEXEC);
           ASSERT_EQ(ftruncate(file, static_cast<off_t>(page)), 0);
           regions.push_back(mmap(nullptr, page, PROT_READ, MAP_SHARED, file, 0));
           ASSERT_NE(regions.back(), MAP_FAILED);
           close(file);
         }
       },
       [&] {
         for (void *region : regions) {
           munmap(region, page);
         }
       }},
  };
#endif
  for (const Holding &holding : holdings) {
    const hostsim::platform::ProcessResources before = hostsim::platform::processResources();
    holding.take();
    const hostsim::platform::ProcessResources holdingThem = hostsim::platform::processResources();
    EXPECT_EQ(hostsim::platform::resourcesTaken(holding.kind, before, holdingThem), Three)
        << holding.what;
    holding.giveBack();
    // A thread is gone from the process's list a moment after join returns: waited for, within
    // a limit only a fault reaches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::int64_t> givenBack;
    do {
      givenBack = hostsim::platform::resourcesTaken(holding.kind, holdingThem,
                                                    hostsim::platform::processResources());
    } while (givenBack != -Three && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(givenBack, -Three) << holding.what;
  }
}

// In process, so that it runs where there are no child processes too.
TEST(Validate, AModuleThatDrawsOnACanvasPastItsFrameFailsNamingTheBreach) {
  const Outcome outcome = validate({"--module", CANVAS_KEEPING_MODULE_PATH, "--cycles", "3",
                                    "--in-process", "--only", "^load-unload-cycles$"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("FAIL load-unload-cycles: the module broke the host's contracts: 3 "
                             "canvas uses after their frame (the last CanvasWrapper::FillBox, "
                             "from onUnload)\n"),
            std::string::npos)
      << outcome.out;
}

TEST(Validate, AModuleThatCrashesIsReportedWithItsSignalAndTheBatteryGoesOn) {
  if (!hostsim::validate::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const velorim::testing::TestDirectory folder;
  const auto json = folder.file("results.json");
  const Outcome outcome =
      validate({"--module", CRASHING_MODULE_PATH, "--cycles", "2", "--only",
                "^(load-unload-cycles|export-record)$", "--json", json.string()});
  EXPECT_EQ(outcome.status, 1);
  // AddressSanitizer catches the signal itself, reports it and exits with status 1.
#ifdef _WIN32
  constexpr const char *Fault = "crashed by exception 0xC0000005 (access violation)";
#else
  constexpr const char *Fault = "crashed by signal 11";
#endif
  const std::string crash =
      AddressSanitized ? "FAIL load-unload-cycles: the child exited with status 1 without an answer"
                       : std::string("FAIL load-unload-cycles: ") + Fault;
  EXPECT_NE(outcome.out.find(crash), std::string::npos) << outcome.out;
  // The record of this module is well formed: the check after the crash still ran and passed.
  EXPECT_NE(outcome.out.find("PASS export-record\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n1 passed, 1 failed, 0 skipped\n"), std::string::npos)
      << outcome.out;
  std::ifstream in(json);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  EXPECT_NE(text.find("\"name\": \"load-unload-cycles\", \"passed\": false"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"failed\": 1"), std::string::npos) << text;
}

TEST(Validate, AModuleThatHangsIsReportedAsGivingNoAnswer) {
  if (!hostsim::validate::childProcessesAvailable()) {
    GTEST_SKIP() << "no child processes on this platform";
  }
  const Outcome outcome = validate({"--module", HANGING_MODULE_PATH, "--cycles", "2", "--timeout",
                                    "1", "--only", "^load-unload-cycles$"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find(
                "FAIL load-unload-cycles: no answer in 1 s (the limit given with --timeout)"),
            std::string::npos)
      << outcome.out;
}

// The limit a child gets: fixed by --timeout, or the steps left at a margin over the pace of the
// steps done, never under the floor; each report says which.
TEST(TimeLimit, FollowsTheStepsDoneAndSaysWhereItCameFrom) {
  using hostsim::validate::TimeLimit;
  using std::chrono::milliseconds;
  struct Case {
    const char *what;
    bool fixed;
    std::int64_t steps;
    std::int64_t done;
    milliseconds elapsed;
    milliseconds limit;
    const char *report;
  };
  const Case cases[] = {
      {"--timeout ignores the pace", true, 0, 500, milliseconds(900000), milliseconds(2000),
       "no answer in 2 s (the limit given with --timeout)"},
      {"nothing done yet waits the floor", false, 1000, 0, milliseconds(0), TimeLimit::Floor,
       "no answer in 60 s (not one of its 1000 steps done in that time)"},
      {"a fast check still gets the floor", false, 1000, 500, milliseconds(50), TimeLimit::Floor,
       "no answer in 60 s, after step 500 of 1000"},
      {"a million events at 150 s get their time", false, 1000000, 100000, milliseconds(15000),
       milliseconds(15000 + 900000 * 4 * 15 / 100), "no answer in 555 s, after step 100000"},
  };
  for (const Case &c : cases) {
    TimeLimit limit = c.fixed ? TimeLimit::fixed(milliseconds(2000)) : TimeLimit::scaled(c.steps);
    limit.stepsDone(c.done, c.elapsed);
    EXPECT_EQ(limit.limit(), c.limit) << c.what;
    EXPECT_EQ(limit.noAnswer().rfind(c.report, 0), 0U) << c.what << ": " << limit.noAnswer();
  }
}

// The host checks first, then each profile's, each group in the order of its ranks, every line
// naming its layer.
TEST(Validate, ListNamesEveryCheckWithItsLayerInOrderOfRank) {
  const Outcome outcome = validate({"--list"});
  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> names;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    names.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "export-record (host)", "instance-rules (host)", "load-unload-cycles (host)",
                "host-event-streams (host)", "config-crash-persistence (host)",
                "velorim-identity (profile Velorim)", "saved-state-round-trip (profile Velorim)",
                "random-event-streams (profile Velorim)", "first-three-seconds (profile Velorim)",
                "crash-persistence (profile Velorim)"}));
  int rank = 0;
  for (const hostsim::validate::Check &check : hostsim::validate::batteryChecks("Velorim")) {
    EXPECT_LE(rank, check.rank) << check.name;
    rank = check.rank;
  }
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
