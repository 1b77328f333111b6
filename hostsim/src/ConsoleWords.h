// Splitting a console line into words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostimpl {

// Words are separated by white space; a word in double quotes may hold white space, quoted in
// the console's dialect (hostsim/quoting). A quote left open is no line the console can run:
// nothing when it is.
std::optional<std::vector<std::string>> splitConsoleWords(std::string_view line);

} // namespace hostimpl
