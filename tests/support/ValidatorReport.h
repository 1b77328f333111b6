// The validator run in this process on the arguments of its command line: its exit status, and
// what it printed with its errors after its report, as one text for checks that search it whole.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "hostsim/Validate.h"

namespace velorim::testing {

struct ValidatorReport {
  int status = -1;
  std::string out;
};

inline ValidatorReport runValidator(const std::vector<std::string> &arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = hostsim::validate::run(arguments, out, err);
  return {status, out.str() + err.str()};
}

} // namespace velorim::testing
