// `hostsim validate`: loads a plug-in module and runs a battery of checks that try to break it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hostsim::validate {

// `arguments` are the words after `validate`. Writes one line per check to `out` and problems
// with the arguments to `err`. Returns 0 when every check passed, 1 when one failed, 2 when the
// arguments could not be used.
//
// [main thread] On Windows each check runs in this program started again as a child; a program
// calls `run` with child processes only when its main calls `serveChildJob` first.
int run(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

// [first thing in main, before any other work] When this process was started as one of the
// validator's children, runs the job it was given and ends the process (returning the status to
// exit with only when the job cannot be run); empty when it was not, and from then on `run` may
// start children of this program. On POSIX, where children are forks, it always returns empty.
std::optional<int> serveChildJob(int argc, char **argv);

} // namespace hostsim::validate
