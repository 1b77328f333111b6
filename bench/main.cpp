// The suite's entry: runs every benchmark once per round, in a new random order each round,
// and ends with the figures of each pair.
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string_view>

#include "PairReport.h"

namespace {

constexpr std::string_view RoundsFlag = "--rounds=";

// Takes "--rounds=N" out of the arguments; the rest are the library's.
bool takeRounds(int &argc, char **argv, std::size_t &rounds) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument.substr(0, RoundsFlag.size()) == RoundsFlag) {
      const std::string_view value = argument.substr(RoundsFlag.size());
      const auto result = std::from_chars(value.data(), value.data() + value.size(), rounds);
      if (result.ec != std::errc() || result.ptr != value.data() + value.size() || rounds == 0) {
        std::cerr << "velorim_bench: --rounds takes a whole number above 0, not \"" << value
                  << "\"\n";
        return false;
      }
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::size_t rounds = 50;
  if (!takeRounds(argc, argv, rounds)) {
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  velorim::bench::PairReport report;
  for (std::size_t round = 0; round < rounds; ++round) {
    report.startRound(round);
    benchmark::RunSpecifiedBenchmarks(&report);
    std::cerr << '.' << std::flush;
  }
  std::cerr << '\n';
  const bool clean = report.printSummary(std::cout);
  benchmark::Shutdown();
  return clean ? 0 : 1;
}
