// What every check of the battery is made of, host check or a profile's: its options, its random
// numbers, the step it is at, and the one way it fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/validator/Random.h"

namespace hostsim::validate {

// [the check's thread] Keeps the step a check is at ready for a report written from a crash,
// which can only write what is already there.
void noteStepForCrashReport(std::int64_t step, std::string_view what) noexcept;

struct Options {
  std::filesystem::path module;
  std::uint64_t seed = 1;
  std::int64_t cycles = 1000;
  std::int64_t events = 100000;
  // Crash-persistence sessions, each killed at a random moment.
  std::int64_t crashRuns = 8;
  bool inProcess = false;
  // How many bytes a load cycle may keep beyond what one of the baseline module keeps; 0 when a
  // memory tool (valgrind) holds freed memory back and watches for leaks itself.
  std::int64_t cycleGrowthBound = 1024;
  // The baseline module: the least a plug-in does, built with the same run-time.
  std::filesystem::path baseline;
  // A fixed limit for every check (--timeout); when unset, each check's limit follows from its
  // size and the pace it runs at.
  std::optional<std::chrono::milliseconds> timeout;
};

// A check that found a fault; the message says what was seen, with seed and step.
class CheckFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CheckContext {
public:
  CheckContext(const Options &runOptions, std::string_view checkName)
      : options(runOptions), random(runOptions.seed, checkName) {}

  // Names the step the check is at, for the report of a failure; the steps before it are done.
  void at(std::int64_t step, std::string what) {
    step_ = step;
    what_ = std::move(what);
    noteStepForCrashReport(step_, what_);
    if (progress_) {
      reportProgress();
    }
  }
  // Where the steps done go while the check runs (the battery's time limit follows them).
  void onProgress(std::function<void(std::int64_t done)> progress) {
    progress_ = std::move(progress);
  }
  [[noreturn]] void fail(const std::string &seen) const {
    throw CheckFailed(where() + ": " + seen);
  }
  // "seed N step S (what)": where the check is, for a report of what went wrong there.
  [[nodiscard]] std::string where() const {
    std::string where = "seed " + std::to_string(options.seed);
    if (step_ >= 0) {
      where += " step " + std::to_string(step_);
    }
    if (!what_.empty()) {
      where += " (" + what_ + ")";
    }
    return where;
  }
  template <typename Message> void require(bool holds, Message &&message) const {
    if (!holds) {
      if constexpr (std::is_invocable_v<Message>) {
        fail(message());
      } else {
        fail(std::string(message));
      }
    }
  }
  // Figures a passing check reports (cycles run, memory growth), for the JSON report.
  void figure(std::string name, std::int64_t value) {
    figures.emplace_back(std::move(name), value);
  }

  const Options &options;
  Random random;
  std::vector<std::pair<std::string, std::int64_t>> figures;

private:
  void reportProgress() {
    // Often enough for the limit to follow the pace, seldom enough to cost nothing per step.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport_ >= std::chrono::milliseconds(100) && step_ > 0) {
      lastReport_ = now;
      progress_(step_ - 1);
    }
  }

  std::int64_t step_ = -1;
  std::string what_;
  std::function<void(std::int64_t)> progress_;
  std::chrono::steady_clock::time_point lastReport_{};
};

struct Check {
  std::string name;
  std::string description;
  std::function<void(CheckContext &)> body;
  // Its place in the report, lowest first: from the module's boundary inwards, the crash runs
  // last. Ties go by name.
  int rank = 0;
  // How many steps the check takes with these options, counted as its `at` steps count; its time
  // limit follows from it.
  std::function<std::int64_t(const Options &)> steps;
  // Kills a process of its own: only where child processes exist.
  bool needsChildProcesses = false;
  // Empty for a host check, which holds for any module built against the host interface; else
  // the profile it belongs to, named as the plug-in's export record names its class.
  std::string profile = {};
};

} // namespace hostsim::validate
