// The validator's suite starts the way hostsim does: a process started as one of the validator's
// children runs its job and nothing else, so that the checks run in child processes on Windows
// too.
#include <gtest/gtest.h>

#include "hostsim/Validate.h"

int main(int argc, char **argv) {
  if (const auto status = hostsim::validate::serveChildJob(argc, argv)) {
    return *status;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
