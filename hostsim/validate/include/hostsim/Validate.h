// `hostsim validate`: loads a plug-in module and runs a battery of checks that try to break it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hostsim::validate {

// `arguments` are the words after `validate`. Writes one line per check to `out` and problems
// with the arguments to `err`. Returns 0 when every check passed, 1 when one failed, 2 when the
// arguments could not be used.
int run(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

} // namespace hostsim::validate
