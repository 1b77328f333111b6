// Splitting a console line into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostimpl {

// Words are separated by white space; a word in double quotes may hold white space, with \" and
// \\ for a quote and a backslash. An unclosed quote runs to the end of the line.
std::vector<std::string> splitConsoleWords(std::string_view line);

} // namespace hostimpl
