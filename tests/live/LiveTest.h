// What the live tests share: the folder of each test's run, waiting for what a test must see,
// reading a file back, and the platform's child processes for the programs a person would run
// (the X server, hostsim, xdotool, tmux).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "hostsim/platform/ChildProcess.h"

namespace velorim::live_testing {

using hostsim::platform::ChildProcess;
using hostsim::platform::Finished;
using hostsim::platform::onPath;
using hostsim::platform::runToEnd;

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

// How long a live test waits for what it must see on the screen, in the window or in a file. A
// wait ends as soon as it sees it, so the bound costs nothing when all is well; it is set for a
// loaded 2-core machine, where a terminal or an X server can lag by seconds.
inline constexpr std::chrono::milliseconds Patience{60'000};

// Polls `condition` every 50 ms until it holds or `limit` passes; whether it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = Patience) {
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
