// The suite's entry: runs the benchmarks with the library's flags and ends with the ratios.
#include <benchmark/benchmark.h>
#include <iostream>

#include "RatioReporter.h"

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  velorim::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary(std::cout);
  benchmark::Shutdown();
  return 0;
}
