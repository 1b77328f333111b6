// hostsim run keeps the host's clock whatever a command costs: a step that came due while a
// command ran runs before the next one.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "HostsimRun.h"
#include "SessionRunner.h"

namespace {

using velorim::cli_testing::HostsimTest;

TEST_F(HostsimTest, AStepThatCameDueDuringASlowSnapshotRunsBeforeTheNextLine) {
  if (!hostsim::cli::snapshotsAvailable()) {
    GTEST_SKIP() << hostsim::cli::NoSnapshotsMessage;
  }
  // The first read-back step is due 2.0 s after the load; the idle ends just before it, and a
  // snapshot of a large canvas (about 0.7 s on an optimised build) runs past it.
  const auto trace = folder() / "slow.trace";
  const auto outcome = runScript("load\n"
                                 "idle 1.9\n"
                                 "canvas 4096x4096\n"
                                 "snapshot big.png\n"
                                 "expect log \"Initializing SpeedTiles and loading CVars...\"\n",
                                 {"--trace", trace.string()}, "slow.session");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The trace puts the step after the snapshot's line and before the expectation's.
  const auto lines = readLines(trace);
  const std::string at = (folder() / "slow.session").string();
  const auto snapshot = std::find(lines.begin(), lines.end(), "# " + at + ":4 snapshot big.png");
  const auto step = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
    return line.rfind("# timed step due at ", 0) == 0;
  });
  const auto expectation = std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
    return line.rfind("# " + at + ":5 expect log", 0) == 0;
  });
  EXPECT_LT(snapshot, step);
  EXPECT_LT(step, expectation);
  EXPECT_NE(expectation, lines.end());
}

} // namespace
