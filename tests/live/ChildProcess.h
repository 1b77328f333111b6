// Programs a person would run, started from a test as real processes: the X server, hostsim,
// xdotool, tmux.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace velorim::live_testing {

// The folder of this run of the running test: unique to the process and the test, under TMPDIR,
// removed when the test ends.
class RunFolder {
public:
  RunFolder();
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;
  ~RunFolder();
  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Whether `program` is found on PATH.
bool onPath(const std::string &program);

struct Finished {
  int status = -1; // the exit status, or -1 when killed by a signal or not started
  std::string out;
};

// Runs `arguments` to its end with `environment` added ("NAME=VALUE"), and gives its exit status
// and standard output.
Finished runToEnd(const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment = {});

// A process that runs beside the test; killed with SIGTERM when it goes out of scope still
// running.
class ChildProcess {
public:
  struct Options {
    std::vector<std::string> environment;
    // Standard input from a pipe the test writes to (else /dev/null).
    bool pipeInput = false;
    // Standard output and error into this file (else /dev/null).
    std::optional<std::filesystem::path> output;
    // A pipe whose write end the child gets as this descriptor number.
    std::optional<int> reportDescriptor;
  };

  ChildProcess(const std::vector<std::string> &arguments, const Options &options);
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  ~ChildProcess();

  [[nodiscard]] bool started() const { return pid_ > 0; }
  void write(const std::string &text) const;
  // What the child wrote on its report descriptor up to the first newline, within `limit`.
  std::optional<std::string> readReportLine(std::chrono::milliseconds limit);
  // The exit status once the child ends within `limit`; none if it is still running.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);

private:
  pid_t pid_ = -1;
  int input_ = -1;
  int report_ = -1;
  std::optional<int> status_;
};

// Polls `condition` every 50 ms until it holds or `limit` passes; whether it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string readFile(const std::filesystem::path &file);

} // namespace velorim::live_testing
