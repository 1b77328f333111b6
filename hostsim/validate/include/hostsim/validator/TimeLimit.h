// How long the battery waits for a check run in a child process: a limit given with --timeout,
// or one that follows from the check's number of steps and the pace its first steps were done
// at, so that a bigger run or a slower build (sanitizers, valgrind, Wine) gets the time it needs
// and a module that stops moving is still caught.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hostsim::validate {

class TimeLimit {
public:
  using Duration = std::chrono::milliseconds;

  // Until a check has done a step, and at least, it gets this long.
  static constexpr Duration Floor = std::chrono::seconds(60);
  // The rest of a check may take this many times the pace of the steps done so far.
  static constexpr std::int64_t Margin = 4;

  // Exactly `limit`, whatever the check's size: --timeout.
  static TimeLimit fixed(Duration limit);
  // For a check of `steps` steps.
  static TimeLimit scaled(std::int64_t steps);

  // The child has done `done` steps, `elapsed` after it started.
  void stepsDone(std::int64_t done, Duration elapsed);
  // How long after the start the child must have answered.
  [[nodiscard]] Duration limit() const { return limit_; }
  // The report of a child that did not answer in time: the limit and where it came from.
  [[nodiscard]] std::string noAnswer() const;

private:
  TimeLimit(bool fixed, std::int64_t steps, Duration limit)
      : fixed_(fixed), steps_(steps), limit_(limit) {}

  bool fixed_;
  std::int64_t steps_;
  std::int64_t done_ = 0;
  Duration limit_;
};

} // namespace hostsim::validate
