// The suite's report: keeps every benchmark's time per operation, round by round, and ends the
// run with one line of figures per pair of plug-in and floor (or baseline) on this host.
#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace velorim::bench {

class PairReport final : public benchmark::BenchmarkReporter {
public:
  // Every round runs each benchmark once, in a fresh random order; the two halves of a pair are
  // compared round by round, so a neighbour's load in one round weighs on both.
  void startRound(std::size_t round) { round_ = round; }

  // The machine, once.
  bool ReportContext(const Context &context) override;
  void ReportRuns(const std::vector<Run> &reports) override;

  // A table of each pair (plug-in, floor, ratio with its interquartile range, own cost, goal
  // and verdict), then "ratio NAME VALUE" and "own NAME VALUE ns" for every pair whose halves
  // both ran. Returns false when a benchmark reported an error.
  bool printSummary(std::ostream &out) const;

private:
  // Seconds per operation of each repetition, by round.
  std::map<std::string, std::map<std::size_t, std::vector<double>>> times_;
  std::map<std::string, std::string> errors_;
  std::size_t round_ = 0;
  bool contextShown_ = false;
};

} // namespace velorim::bench
