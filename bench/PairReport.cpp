// Pairing the rounds of each plug-in benchmark with those of its floor, and printing the figures.
#include "PairReport.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "BenchHost.h"
#include "PairStatistics.h"

namespace velorim::bench {
namespace {

// Collects benchmark times by name and round, then compares each plug-in benchmark with its floor
// or baseline from the same round. ReportRuns fills times_ and errors_ as results arrive;
// printSummary only reads them, so it belongs after the last round. For each entry of Pairs it
// builds a Row of medians and quartiles, and prints the rows as a table and again as plain lines.
// Names tie it together: a pair's name, HostSuffix, and "/plugin" or "/" with the `against` word
// must match the registered benchmark names exactly.
struct Pair {
  std::string_view name;
  // "floor": the same host calls made directly; "baseline": plain code for work that makes no
  // host call.
  std::string_view against;
  // The highest ratio that meets the goal on each host; 0 where there is none.
  double simulatedGoal;
  // printSummary picks this one or simulatedGoal by RunsOnNullHost; a 0 prints as "-" in the goal
  // column.
  double nullGoal;
};

constexpr std::array<Pair, 8> Pairs{{{"sample", "floor", 1.25, 1.5},
                                     {"frame", "floor", 1.25, 2.0},
                                     {"goal-known", "floor", 1.3, 1.3},
                                     {"goal-new", "floor", 1.3, 1.3},
                                     {"reset", "floor", 1.3, 1.3},
                                     {"encode", "baseline", 1.5, 1.5},
                                     {"decode", "baseline", 1.5, 1.5},
                                     {"cycle", "floor", 0.0, 0.0}}};

// 240 frames a second leave 4.17 ms for each.
constexpr double FrameBudgetSeconds = 1.0 / 240.0;

// Turns a run's reported time into seconds: 250 in nanoseconds becomes 2.5e-7. The return after
// the switch covers a value outside the enumerators.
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

std::string formatSeconds(double seconds) {
  char text[32];
  // The unit is chosen by magnitude, since an own cost is a difference and can be negative:
  // -0.0000025 prints as "-2.50 us".
  const double size = seconds < 0.0 ? -seconds : seconds;
  if (size >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (size >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

// `against` can be a view because it points at the literals in Pairs; `name` is put together at
// run time and has to own its text.
struct Row {
  std::string name;
  std::string_view against;
  double plugin = 0.0;
  double floor = 0.0;
  Quartiles ratio;
  Quartiles own; // seconds
  double goal = 0.0;
  std::size_t rounds = 0;
};

} // namespace

bool PairReport::ReportContext(const Context &context) {
  // The context is printed once however often the reporter is started, and to the error stream,
  // apart from the results. Returning true lets the benchmarks go on.
  if (!contextShown_) {
    PrintBasicContext(&GetErrorStream(), context);
    contextShown_ = true;
  }
  return true;
}

void PairReport::ReportRuns(const std::vector<Run> &reports) {
  for (const Run &run : reports) {
    // The function name alone, without the argument or repetition parts the library may add, so
    // that it equals the keys printSummary builds.
    const std::string name = run.run_name.function_name;
    if (run.error_occurred) {
      errors_.emplace(name, run.error_message);
      continue;
    }
    // Aggregate runs such as means are passed over; counting them would mix summaries into the
    // single measurements.
    if (run.run_type == Run::RT_Iteration) {
      times_[name][round_].push_back(run.GetAdjustedCPUTime() * secondsPer(run.time_unit));
    }
  }
}

bool PairReport::printSummary(std::ostream &out) const {
  // A round's time for a benchmark: the median of its repetitions there, one by default.
  const auto roundTimes = [&](const std::string &name) {
    std::map<std::size_t, double> byRound;
    if (const auto found = times_.find(name); found != times_.end()) {
      for (const auto &[round, seconds] : found->second) {
        byRound[round] = quartilesOf(seconds).median;
      }
    }
    return byRound;
  };

  std::vector<Row> rows;
  for (const Pair &pair : Pairs) {
    Row row;
    row.name = std::string(pair.name) + HostSuffix;
    row.against = pair.against;
    row.goal = RunsOnNullHost ? pair.nullGoal : pair.simulatedGoal;
    const auto plugin = roundTimes(row.name + "/plugin");
    const auto floor = roundTimes(row.name + "/" + std::string(pair.against));
    std::vector<double> plugins;
    std::vector<double> floors;
    std::vector<double> ratios;
    std::vector<double> owns;
    for (const auto &[round, seconds] : plugin) {
      const auto other = floor.find(round);
      // Only rounds with both times count, and a floor of zero or less cannot be divided by.
      if (other == floor.end() || other->second <= 0.0) {
        continue;
      }
      plugins.push_back(seconds);
      floors.push_back(other->second);
      // Compared within the round, so a slowdown that hits both sides largely cancels. With 120 ns
      // against 100 ns the ratio is 1.2 and the own cost 20 ns.
      ratios.push_back(seconds / other->second);
      owns.push_back(seconds - other->second);
    }
    // A pair without a shared round, for instance one filtered out of the run, gets no row.
    if (ratios.empty()) {
      continue;
    }
    row.plugin = quartilesOf(plugins).median;
    row.floor = quartilesOf(floors).median;
    // The median of the ratios, not the ratio of the medians. Rounds of 10/10, 30/20 and 40/30
    // give 1.333 here, while the median columns show 30 and 20, which is 1.5.
    row.ratio = quartilesOf(ratios);
    row.own = quartilesOf(owns);
    row.rounds = ratios.size();
    rows.push_back(row);
  }

  // The table first, for a reader; the run ends with the ratio and own-cost lines, for a script.
  char line[256];
  out << "\n| pair | against | plug-in | floor or baseline | ratio | ratio IQR | own | goal | "
         "verdict |\n|---|---|---|---|---|---|---|---|---|\n";
  for (const Row &row : rows) {
    char goal[16] = "-";
    if (row.goal > 0.0) {
      std::snprintf(goal, sizeof goal, "<= %.2f", row.goal);
    }
    const std::string_view verdict = verdictText(judge(row.ratio, row.goal));
    // The views are printed with an explicit length, as a string_view promises no terminating
    // zero. snprintf cuts a row that would not fit `line`.
    std::snprintf(
        line, sizeof line, "| %s | %.*s | %s | %s | %.3f | %.3f-%.3f | %s | %s | %.*s |\n",
        row.name.c_str(), static_cast<int>(row.against.size()), row.against.data(),
        formatSeconds(row.plugin).c_str(), formatSeconds(row.floor).c_str(), row.ratio.median,
        row.ratio.lower, row.ratio.upper, formatSeconds(row.own.median).c_str(), goal,
        static_cast<int>(verdict.size()), verdict.data());
    out << line;
  }
  if (!rows.empty()) {
    std::snprintf(line, sizeof line,
                  "Medians of %zu rounds, CPU time per operation; own = plug-in minus floor, the "
                  "median of the rounds' differences.\n",
                  rows.front().rounds);
    out << line;
  }
  // Needs only the plug-in's own times, so it appears even when the frame floor was not run. A
  // median of 41.67 us comes to about 1.000% of the budget.
  if (const auto frame = roundTimes(std::string("frame") + HostSuffix + "/plugin");
      !frame.empty()) {
    std::vector<double> seconds;
    seconds.reserve(frame.size());
    for (const auto &[round, value] : frame) {
      seconds.push_back(value);
    }
    const double median = quartilesOf(seconds).median;
    std::snprintf(line, sizeof line,
                  "overlay%s %s per frame: %.3f%% of a 240 FPS frame (4.17 ms)\n", HostSuffix,
                  formatSeconds(median).c_str(), 100.0 * median / FrameBudgetSeconds);
    out << line;
  }
  for (const auto &[name, message] : errors_) {
    out << "error " << name << ": " << message << '\n';
  }

  out << '\n';
  for (const Row &row : rows) {
    std::snprintf(line, sizeof line, "ratio %s %.3f\n", row.name.c_str(), row.ratio.median);
    out << line;
  }
  for (const Row &row : rows) {
    // Fixed in nanoseconds, unlike the table, so a script need not parse units.
    std::snprintf(line, sizeof line, "own %s %.1f ns\n", row.name.c_str(), row.own.median * 1e9);
    out << line;
  }
  // Only benchmark errors make this false; a ratio above its goal shows in the verdict column
  // alone.
  return errors_.empty();
}

} // namespace velorim::bench
