// The console report of the suite, which also keeps each benchmark's time per operation so
// that the run can end with one ratio per pair of plug-in and floor.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace velorim::bench {

class RatioReporter final : public benchmark::ConsoleReporter {
public:
  // Coloured only on a terminal, so that a saved run reads as plain text.
  RatioReporter();

  void ReportRuns(const std::vector<Run> &reports) override;

  // A table of the figures, then "ratio NAME VALUE" for every pair whose two halves ran
  // (plug-in CPU time per operation over the floor's, medians across repetitions) and the
  // overlay's share of a 240 FPS frame.
  void printSummary(std::ostream &out) const;

private:
  struct Times {
    std::vector<double> repetitions; // seconds per operation, one per repetition
    double median = -1.0;            // the library's own median, when it computed one
  };
  // Seconds per operation, or a negative value when the benchmark did not run.
  [[nodiscard]] double secondsPerOperation(const std::string &name) const;

  std::map<std::string, Times> times_;
};

} // namespace velorim::bench
