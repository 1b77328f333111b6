// Collecting the times of the runs and printing the ratios of each pair.
#include "RatioReporter.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace velorim::bench {
namespace {

// Collects CPU times while the benchmarks run and turns them into plug-in to floor ratios at the
// end. ReportRuns files each successful run under its function name, in seconds, and still passes
// the reports on to the console reporter. printSummary looks up both halves of each listed pair
// through secondsPerOperation, so it has figures only after the runs have been reported.
struct Pair {
  std::string_view name;
  double goal; // the highest ratio that meets the goal; 0 where there is none
};

constexpr std::array<Pair, 6> Pairs{{{"sample", 1.2},
                                     {"frame", 1.25},
                                     {"goal", 2.0},
                                     {"encode", 1.5},
                                     {"decode", 1.5},
                                     {"cycle", 0.0}}};

// 240 frames a second leave 4.17 ms for each.
constexpr double FrameBudgetSeconds = 1.0 / 240.0;

double secondsPer(benchmark::TimeUnit unit) {
  switch (unit) {
  case benchmark::kNanosecond:
    return 1e-9;
  case benchmark::kMicrosecond:
    return 1e-6;
  case benchmark::kMillisecond:
    return 1e-3;
  case benchmark::kSecond:
    return 1.0;
  }
  return 1.0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // An even count has no middle element, so the two around the middle are averaged: 1, 2, 4, 9
  // gives 3. The values must not be empty; secondsPerOperation checks that before calling.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string formatSeconds(double seconds) {
  char text[32];
  // The unit is chosen before rounding: 0.00125 prints as 1.25 ms and 2.5e-7 as 250.0 ns.
  if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

} // namespace

RatioReporter::RatioReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run> &reports) {
  for (const Run &run : reports) {
    // A failed run leaves no time behind, so a benchmark with nothing but failures looks as if it
    // had not run.
    if (run.error_occurred) {
      continue;
    }
    Times &times = times_[run.run_name.function_name];
    // The adjusted time is per iteration but in the unit the benchmark was registered with;
    // scaling to seconds makes halves with different units comparable.
    const double seconds = run.GetAdjustedCPUTime() * secondsPer(run.time_unit);
    // Aggregates arrive through the same call as the repetitions. Only the median is kept, since a
    // mean or deviation among the repetitions would distort the fallback median.
    if (run.run_type == Run::RT_Iteration) {
      times.repetitions.push_back(seconds);
    } else if (run.aggregate_name == "median") {
      times.median = seconds;
    }
  }
  ConsoleReporter::ReportRuns(reports);
}

double RatioReporter::secondsPerOperation(const std::string &name) const {
  const auto found = times_.find(name);
  if (found == times_.end()) {
    return -1.0;
  }
  // The initial -1 marks a median that was never reported; the median is then worked out from the
  // repetitions.
  if (found->second.median >= 0.0) {
    return found->second.median;
  }
  return found->second.repetitions.empty() ? -1.0 : median(found->second.repetitions);
}

void RatioReporter::printSummary(std::ostream &out) const {
  struct Row {
    std::string_view name;
    double plugin;
    double floor;
    double ratio;
    double goal;
  };
  std::vector<Row> rows;
  for (const Pair &pair : Pairs) {
    const double plugin = secondsPerOperation(std::string(pair.name) + "/plugin");
    const double floor = secondsPerOperation(std::string(pair.name) + "/floor");
    // Drops a pair when either half is missing, which shows as -1, and keeps a zero floor out of
    // the division below.
    if (plugin <= 0.0 || floor <= 0.0) {
      continue;
    }
    rows.push_back(Row{pair.name, plugin, floor, plugin / floor, pair.goal});
  }

  // The table first, for a reader; the run ends with the ratio lines, for a script.
  char line[160];
  out << "\n| pair | plug-in | floor | ratio | goal |\n|---|---|---|---|---|\n";
  for (const Row &row : rows) {
    char goal[32] = "none";
    // A ratio of 1.204 against a goal of 1.2 compares 120 with 120 and is met; 1.206 gives 121 and
    // is missed.
    if (row.goal > 0.0) {
      // Judged as printed, to two decimals.
      const bool met = std::round(row.ratio * 100.0) <= std::round(row.goal * 100.0);
      std::snprintf(goal, sizeof goal, "<= %.2f %s", row.goal, met ? "met" : "MISSED");
    }
    // A string_view need not end in a null character, so the name is printed with an explicit
    // length.
    std::snprintf(line, sizeof line, "| %.*s | %s | %s | %.2f | %s |\n",
                  static_cast<int>(row.name.size()), row.name.data(),
                  formatSeconds(row.plugin).c_str(), formatSeconds(row.floor).c_str(), row.ratio,
                  goal);
    out << line;
  }

  out << '\n';
  for (const Row &row : rows) {
    std::snprintf(line, sizeof line, "ratio %.*s %.2f\n", static_cast<int>(row.name.size()),
                  row.name.data(), row.ratio);
    out << line;
  }
  // Needs only the plug-in's half, so it can appear without a frame ratio. A frame of 100 us is
  // 2.4% of the budget.
  if (const double frame = secondsPerOperation("frame/plugin"); frame > 0.0) {
    std::snprintf(line, sizeof line, "overlay %s per frame: %.3f%% of a 240 FPS frame (4.17 ms)\n",
                  formatSeconds(frame).c_str(), 100.0 * frame / FrameBudgetSeconds);
    out << line;
  }
}

} // namespace velorim::bench
