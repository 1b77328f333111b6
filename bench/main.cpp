// The suite's entry: runs every benchmark once per round, in a new random order each round,
// and ends with the figures of each pair.
#include <CLI/CLI.hpp>
#include <benchmark/benchmark.h>
#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "PairReport.h"

namespace {

// Takes --rounds N (or --rounds=N) out of the arguments; the rest, in their order, are the
// library's.
bool takeRounds(int argc, char **argv, std::size_t &rounds, std::vector<std::string> &rest) {
  CLI::App app("velorim_bench");
  // A word starting with "/" is a path, on Windows too.
  app.allow_windows_style_options(false);
  app.set_help_flag();
  // The library's flags (--benchmark_NAME=VALUE) are left over, in their order, for it to read.
  app.allow_extras();
  CLI::Option *const given = app.add_option("--rounds")
                                 ->expected(0, 1)
                                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    std::cerr << "velorim_bench: " << error.what() << "\n";
    return false;
  }
  if (given->count() > 0) {
    const std::string value = given->results().empty() ? std::string() : given->results().back();
    const auto result = std::from_chars(value.data(), value.data() + value.size(), rounds);
    if (result.ec != std::errc() || result.ptr != value.data() + value.size() || rounds == 0) {
      std::cerr << "velorim_bench: --rounds takes a whole number above 0, not \"" << value
                << "\"\n";
      return false;
    }
  }
  rest = app.remaining();
  return true;
}

int runSuite(int argc, char **argv) {
  std::size_t rounds = 50;
  std::vector<std::string> rest;
  if (!takeRounds(argc, argv, rounds, rest)) {
    return 2;
  }
  std::vector<char *> words{argv[0]};
  for (std::string &word : rest) {
    words.push_back(word.data());
  }
  int count = static_cast<int>(words.size());
  benchmark::Initialize(&count, words.data());
  if (benchmark::ReportUnrecognizedArguments(count, words.data())) {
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

} // namespace

int main(int argc, char **argv) {
  try {
    return runSuite(argc, argv);
  } catch (const std::exception &error) {
    std::cerr << "velorim_bench: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "velorim_bench: failed with something that is not a std::exception\n";
  }
  return 2;
}
