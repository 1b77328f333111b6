// The built hostsim as separate processes, for the faults that only processes have: a second
// host on the same data folder, close requests by signal, a reader of its output that goes away,
// and a kill in the middle of saving.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "HostsimProcess.h"
#include "HostsimRun.h"
#include "hostsim/ConfigFile.h"

namespace {

using velorim::cli_testing::Hostsim;
using velorim::cli_testing::HostsimTest;
using velorim::cli_testing::readWhole;
using velorim::cli_testing::waitFor;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::map<std::string, std::string> contentsOf(const fs::path &folder) {
  std::map<std::string, std::string> contents;
  for (const auto &entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename().string()] = readWhole(entry.path());
  }
  return contents;
}

std::string repeated(const std::string &lines, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += lines;
  }
  return text;
}

// The count of tile `tile` in a velorim_counts text.
int countOf(const std::string &counts, int tile) {
  std::size_t at = 0;
  for (int i = 0; i < tile; ++i) {
    at = counts.find(',', at) + 1;
  }
  return std::stoi(counts.substr(at));
}

class HostsimProcesses : public HostsimTest {
protected:
  Hostsim start(const std::string &name, std::string_view script,
                std::vector<std::string> extra = {}, int stdoutFd = -1) {
    const fs::path file = writeFile(name + ".session", script);
    std::vector<std::string> arguments{"run", "--data", data().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(file.string());
    return Hostsim(arguments, folder() / name, stdoutFd);
  }
  [[nodiscard]] hostsim::ConfigValues saved() const {
    return hostsim::readConfigFile(data() / "config.cfg").values;
  }
};

TEST_F(HostsimProcesses, ASecondHostOnTheSameFolderIsRefusedAtOnceAndTouchesNothing) {
  constexpr int Goals = 3;
  // The folder holds what a session leaves behind: a config.cfg and a console.log to touch.
  ASSERT_EQ(runScript("load\nunload\n").status, 0);
  // A console holds the folder for as long as its input stays open, so the second host meets a
  // held folder however slow the machine; one that waited for the lock would never end.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  Hostsim first({"console", "--data", data().string(), "--quiet"}, folder() / "first", -1,
                input[0]);
  ::close(input[0]);
  ASSERT_TRUE(waitFor(data() / "hostsim.lock", std::to_string(first.pid()) + "\n", 60s))
      << first.err();
  // The first host empties console.log just after it takes the lock; the folder is what the
  // second must leave alone only once that is done.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!readWhole(data() / "console.log").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(readWhole(data() / "console.log"), "") << first.err();
  const auto before = contentsOf(data());
  Hostsim second = start("second", "load\nunload\n", {"--quiet"});
  const int refused = second.wait(60s);
  ASSERT_TRUE(WIFEXITED(refused)) << refused;
  EXPECT_EQ(WEXITSTATUS(refused), 2);
  EXPECT_NE(second.err().find("the data folder " + data().string() +
                              " is in use by another hostsim (process " +
                              std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.err();
  EXPECT_EQ(contentsOf(data()), before);

  // The first plays on, its goals saved, as if the second had never come.
  const std::string script =
      "load\ngame on\nkph 50\nidle 3.1\n" + repeated("tick\ngoal\n", Goals) + "unload\n";
  const bool written =
      ::write(input[1], script.data(), script.size()) == static_cast<ssize_t>(script.size());
  ::close(input[1]);
  ASSERT_TRUE(written);
  const int ended = first.wait(120s);
  ASSERT_TRUE(WIFEXITED(ended)) << ended;
  EXPECT_EQ(WEXITSTATUS(ended), 0) << first.err();
  const auto values = saved();
  EXPECT_EQ(values.at("velorim_shots"), std::to_string(Goals));
  EXPECT_EQ(countOf(values.at("velorim_counts"), 50), Goals);
}

struct CloseRequest {
  const char *name;
  int signal;
  int status;
};

class ACloseRequest : public HostsimProcesses,
                      public ::testing::WithParamInterface<CloseRequest> {};

TEST_P(ACloseRequest, DuringPlayUnloadsSavesTheGoalOfTheFirstSecondsAndEndsWithItsStatus) {
  // The goal comes before the read-back: the module holds it in memory until then, so only a
  // clean close saves it. The line after the goal prints, so the signal goes once it has run.
  Hostsim host =
      start("host", "load\ngame on\nkph 60\nplay 0.3\ngoal\nconsole velorim_shots\nplay 60\n",
            {"--quiet"});
  ASSERT_TRUE(waitFor(folder() / "host.out", "] velorim_shots = ", 60s)) << host.err();
  host.signal(GetParam().signal);
  const int ended = host.wait(10s);
  ASSERT_TRUE(WIFEXITED(ended)) << "not a clean close: " << ended;
  EXPECT_EQ(WEXITSTATUS(ended), GetParam().status);
  EXPECT_NE(host.err().find(std::string("hostsim: interrupted by ") + GetParam().name +
                            "; the module was unloaded; " + (data() / "config.cfg").string() +
                            " saved"),
            std::string::npos)
      << host.err();
  const auto values = saved();
  EXPECT_EQ(values.at("velorim_shots"), "1");
  EXPECT_EQ(countOf(values.at("velorim_counts"), 60), 1);
  const auto log = readLines(data() / "console.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Saved speeds, shotCounter, and tileCounts on unload.");
  // The holder's id goes with it, however it closes.
  EXPECT_EQ(readWhole(data() / "hostsim.lock"), "");
}

// The session stops where the close request found it: nothing after the interrupted play runs,
// so the goal there is neither counted nor saved.
TEST_F(HostsimProcesses, ACloseRequestStopsTheScriptSoNoLineAfterTheInterruptedPlayRuns) {
  writeFile("data/config.cfg", "velorim_shots \"5\"\n");
  Hostsim host = start("host", "load\ngame on\nkph 60\nplay 60\ngoal\nunload\n", {"--quiet"});
  ASSERT_TRUE(waitFor(data() / "console.log", "Velorim fully initialized!", 10s));
  host.signal(SIGTERM);
  const int ended = host.wait(10s);
  ASSERT_TRUE(WIFEXITED(ended)) << "not a clean close: " << ended;
  EXPECT_EQ(WEXITSTATUS(ended), 143) << host.err();
  const auto values = saved();
  EXPECT_EQ(values.at("velorim_shots"), "5");
  // Never read back, so never written: no count of 60 KPH there either.
  EXPECT_EQ(values.at("velorim_counts"), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, ACloseRequest,
                         ::testing::Values(CloseRequest{"SIGINT", SIGINT, 130},
                                           CloseRequest{"SIGTERM", SIGTERM, 143},
                                           CloseRequest{"SIGHUP", SIGHUP, 129}),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(HostsimProcesses, ASecondCloseRequestDuringTheCloseEndsTheHostAtOnce) {
  Hostsim host = start("host", "load\nidle 60\n", {"--quiet", "--module", SLOW_UNLOAD_MODULE_PATH});
  ASSERT_TRUE(waitFor(data() / "console.log", "slow plug-in loaded", 10s));
  host.signal(SIGINT);
  // Its onUnload takes 5 s; the person asking again does not wait for it.
  ASSERT_TRUE(waitFor(data() / "console.log", "slow plug-in unloading", 10s));
  const auto asked = std::chrono::steady_clock::now();
  host.signal(SIGINT);
  const int ended = host.wait(10s);
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(WIFSIGNALED(ended)) << ended;
  EXPECT_EQ(WTERMSIG(ended), SIGINT);
  EXPECT_LT(took, 3s);
}

TEST_F(HostsimProcesses, AReaderOfTheEchoThatGoesAwayEndsTheEchoNotTheSession) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]); // as `| head` does once it has its lines
  Hostsim host = start("host",
                       "load\ngame on\nkph 70\nidle 3.1\ntick\ngoal\nunload\n"
                       "expect saved velorim_shots 1\n",
                       {}, pipe[1]);
  ::close(pipe[1]);
  const int ended = host.wait(20s);
  ASSERT_TRUE(WIFEXITED(ended)) << "ended by a signal: " << ended;
  EXPECT_EQ(WEXITSTATUS(ended), 0) << host.err();
  EXPECT_EQ(saved().at("velorim_shots"), "1");
}

TEST_F(HostsimProcesses, AKillInTheMiddleOfSavingNeverLeavesATornConfig) {
  constexpr int Saves = 20000;
  std::string script = "load\n";
  for (int save = 1; save <= Saves; ++save) {
    script += "console velorim_shots " + std::to_string(save) + "\nconsole writeconfig\n";
  }
  for (const auto delay : {0ms, 1ms, 3ms, 7ms, 15ms, 31ms, 63ms, 127ms}) {
    Hostsim host = start("host", script, {"--quiet"});
    ASSERT_TRUE(waitFor(data() / "config.cfg", "velorim_shots", 20s));
    std::this_thread::sleep_for(delay);
    host.signal(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(host.wait(5s)));
    const auto reading = hostsim::readConfigFile(data() / "config.cfg");
    EXPECT_TRUE(reading.problems.empty()) << "killed after " << delay.count() << " ms";
    for (const char *name : {"velorim_speeds", "velorim_counts", "velorim_shots"}) {
      EXPECT_EQ(reading.values.count(name), 1U) << name << ", killed after " << delay.count();
    }
    // The next run finds it whole and starts from it.
    fs::remove(data() / "config.cfg");
  }
}

} // namespace

namespace {

// Standard input that cannot be read as a script (a folder given to `run -`) is an unreadable
// script, not an empty one that ran well.
TEST_F(HostsimTest, StandardInputThatCannotBeReadIsAnUnreadableScript) {
  const int directory = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  Hostsim host({"run", "--module", VELORIM_MODULE_PATH, "--data", data().string(), "-"},
               folder() / "stdin", -1, directory);
  ::close(directory);
  const int ended = host.wait(20s);
  ASSERT_TRUE(WIFEXITED(ended)) << "ended by a signal: " << ended;
  EXPECT_EQ(WEXITSTATUS(ended), 2) << host.err();
  EXPECT_NE(host.err().find("hostsim: cannot read the session script from standard input: "),
            std::string::npos)
      << host.err();
  EXPECT_FALSE(fs::exists(data() / "console.log"));
}

} // namespace
