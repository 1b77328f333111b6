// `hostsim console` as a person or a program feeding it would meet it: the built executable with
// its standard input a pipe that stays open between lines, so the host's clock has to run while
// nothing is typed.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>

#include "HostsimRun.h"

namespace {

using velorim::cli_testing::HostsimTest;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// hostsim console with both ends of its standard streams in the test's hands.
class ConsoleProcess {
public:
  explicit ConsoleProcess(const std::string &data) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipe(input) != 0 || pipe(output) != 0) {
      ADD_FAILURE() << "cannot make the pipes";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(output[1], STDERR_FILENO);
      close(input[0]);
      close(input[1]);
      close(output[0]);
      close(output[1]);
      execl(HOSTSIM_PATH, HOSTSIM_PATH, "console", "--module", VELORIM_MODULE_PATH, "--data",
            data.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
  }
  ConsoleProcess(const ConsoleProcess &) = delete;
  ConsoleProcess &operator=(const ConsoleProcess &) = delete;
  ~ConsoleProcess() {
    closeInput();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) {
      close(out_);
    }
  }

  void type(std::string_view line) const {
    const std::string text = std::string(line) + "\n";
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Reads what the console prints until `text` is among it or `limit` has passed; true when
  // it came.
  bool waitFor(std::string_view text, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
        return output_.find(text) != std::string::npos;
      }
    }
    return true;
  }

  void closeInput() {
    if (in_ >= 0) {
      close(in_);
      in_ = -1;
    }
  }

  // Closes its input and waits for its exit status.
  int finish() {
    closeInput();
    return exitStatus(10s).value_or(-1);
  }

  // Its exit status once it ends by itself within `limit`, its input still open; none while it
  // runs on.
  std::optional<int> exitStatus(Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        while (readSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      readSome(50);
    }
    return std::nullopt;
  }

  [[nodiscard]] const std::string &output() const { return output_; }

private:
  bool readSome(int milliseconds) {
    pollfd ready{out_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
};

TEST_F(HostsimTest, TheConsoleRunsTheTimedStepsWhileItsInputWaitsAndAGoalAfterThemIsSavedAtOnce) {
  ConsoleProcess console(data().string());
  console.type("load");
  console.type("kph 64");
  ASSERT_TRUE(console.waitFor("Velorim fully initialized!", 10s)) << console.output();
  const auto loaded = Clock::now();

  // Nothing more is typed: the three read-back steps (2.0, 2.5 and 3.0 s) still run.
  ASSERT_TRUE(console.waitFor("Shot counter loaded: 0", 10s)) << console.output();
  EXPECT_GE(Clock::now() - loaded, 1500ms);
  ASSERT_TRUE(console.waitFor("No previous speed counts found. Starting fresh.", 10s))
      << console.output();

  // A goal once the last read-back step has run is written and saved while the input is still
  // open, not held back as if the read-back were still to come.
  console.type("goal");
  EXPECT_TRUE(console.waitFor("Shot counter saved: 1", 5s)) << console.output();
  console.type("expect saved velorim_shots 1");
  EXPECT_EQ(console.finish(), 0) << console.output();
  EXPECT_EQ(console.output().find("Saved speeds, shotCounter, and tileCounts on unload."),
            console.output().rfind("Saved speeds, shotCounter, and tileCounts on unload."));
}

TEST_F(HostsimTest, HelpAtTheConsoleListsTheSessionCommandsAndTheSessionGoesOn) {
  ConsoleProcess console(data().string());
  console.type("help");
  EXPECT_TRUE(console.waitFor("exit or quit", 10s)) << console.output();
  for (const char *command : {"load", "expect cvar", "snapshot", "game"}) {
    EXPECT_TRUE(console.waitFor("\n  " + std::string(command) + " ", 5s))
        << command << " is not listed:\n"
        << console.output();
  }
  console.type("load");
  EXPECT_TRUE(console.waitFor("Velorim fully initialized!", 10s)) << console.output();
  EXPECT_EQ(console.output().find("unknown command"), std::string::npos) << console.output();
  EXPECT_EQ(console.finish(), 0) << console.output();
}

TEST_F(HostsimTest, ExitOrQuitAtTheConsoleClosesTheHostAsTheEndOfItsInputDoes) {
  for (const char *word : {"exit", "quit", "  exit  "}) {
    SCOPED_TRACE(word);
    std::filesystem::remove_all(data());
    ConsoleProcess console(data().string());
    console.type("load");
    console.type(word);
    // Nothing after it runs; the input stays open, and the host closes all the same.
    console.type("frobnicate");
    const std::optional<int> status = console.exitStatus(10s);
    ASSERT_TRUE(status) << "still running after \"" << word << "\":\n" << console.output();
    EXPECT_EQ(*status, 0) << console.output();
    EXPECT_NE(console.output().find("Saved speeds, shotCounter, and tileCounts on unload."),
              std::string::npos)
        << console.output();
    EXPECT_EQ(console.output().find("unknown command"), std::string::npos) << console.output();
  }
}

} // namespace
