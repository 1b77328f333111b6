// The host's saved configuration as a file, config.cfg: one `NAME "VALUE"` line per variable.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/Host.h"

namespace hostsim {

// A configuration that cannot be read or written at all: the message names the file and why.
class ConfigError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A line that was skipped because it could not be read.
struct ConfigProblem {
  std::size_t line = 0; // 1-based
  std::string reason;
};

struct ConfigReading {
  ConfigValues values;
  std::vector<ConfigProblem> problems;
};

// One line, without its line break: NAME, one space, VALUE in double quotes, with the quote and
// the backslash escaped by a backslash. A line break in a value would tear the line, so \n and
// \r are escaped too.
std::string formatConfigLine(std::string_view name, std::string_view value);

// The whole file's text: every value sorted by name, one line each.
std::string formatConfig(const ConfigValues &values);

// Reads every line it can; a line it cannot read is reported and skipped. Blank lines are
// skipped silently; a later line for the same name replaces an earlier one.
ConfigReading parseConfig(std::string_view text);

// A file that does not exist reads as an empty configuration. Throws ConfigError when it exists
// but cannot be read.
ConfigReading readConfigFile(const std::filesystem::path &file);

// Writes a temporary file beside `file` and renames it over `file`, so that a crash leaves
// either the old configuration or the new one, never a torn one. Throws ConfigError.
void writeConfigFile(const std::filesystem::path &file, const ConfigValues &values);

} // namespace hostsim
