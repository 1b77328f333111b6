// The host's saved configuration as a file, config.cfg: one `NAME "VALUE"` line per variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/Export.h"
#include "hostsim/Host.h"

namespace hostsim {

// A configuration that cannot be read or written at all: the message names the file and why.
class HOSTSIM_API ConfigError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A line that could not be read, or a name given again.
struct ConfigProblem {
  std::size_t line = 0; // 1-based
  std::string reason;
  // An unreadable line, kept as it is; a name given again is not.
  bool kept = true;
};

// One line of the file as it was read, so that a rewrite keeps what the host did not understand
// where it was: a variable's line (rewritten with its current value) or a line kept as it is.
struct ConfigLayoutLine {
  bool kept = false;
  // The variable's name, or the kept line's text without its line break.
  std::string text;
};
using ConfigLayout = std::vector<ConfigLayoutLine>;

struct ConfigReading {
  ConfigValues values;
  std::vector<ConfigProblem> problems;
  ConfigLayout layout;
};

// One line, without its line break: NAME, one space, VALUE in double quotes, with the quote and
// the backslash escaped by a backslash. A line break in a value would tear the line, so \n and
// \r are escaped too.
HOSTSIM_API std::string formatConfigLine(std::string_view name, std::string_view value);

// The whole file's text: every value sorted by name, one line each.
HOSTSIM_API std::string formatConfig(const ConfigValues &values);

// The whole file's text over the layout it was read with: each variable in the place of its
// line, the lines kept as they are in theirs, and a variable new to the file before the first
// variable line whose name sorts after it (so a sorted file stays sorted).
HOSTSIM_API std::string formatConfig(const ConfigLayout &layout, const ConfigValues &values);

// Reads every line it can. A UTF-8 byte-order mark at the start is skipped, and CRLF ends a line
// as LF does. A line it cannot read is reported and kept in the layout; a name given again is
// reported and the later line wins, as at the host's console. Blank lines are kept too.
HOSTSIM_API ConfigReading parseConfig(std::string_view text);

// The problems of a reading as lines for a person: "FILE:LINE: reason", names shown with control
// and non-UTF-8 bytes escaped and cut when long, at most `limit` lines and then one saying how
// many more there are.
HOSTSIM_API std::vector<std::string> describeProblems(const std::filesystem::path &file,
                                                      const ConfigReading &reading,
                                                      std::size_t limit = 20);

// A file that does not exist reads as an empty configuration. Throws ConfigError when it exists
// but cannot be read.
HOSTSIM_API ConfigReading readConfigFile(const std::filesystem::path &file);

// What a save must survive.
enum class SaveDurability : std::uint8_t {
  // A power cut: the data and the rename are flushed to the disk. What a host does.
  Disk,
  // A killed process only: renamed whole, left to the system to flush. For scratch files that
  // a check saves thousands of times, where a flush per save would take minutes.
  Process,
};

// Replaces the file's content so that a crash at any moment leaves either the old configuration
// or the new one: a temporary file of this process beside it, flushed to the disk, renamed over
// it, and the folder flushed as well. A symbolic link is followed and its target replaced; the
// file keeps its permission bits. A file without any write permission bit is not replaced,
// whoever runs the host: the user made it read-only. Throws ConfigError with the system's reason.
HOSTSIM_API void writeConfigFile(const std::filesystem::path &file, const ConfigValues &values,
                                 SaveDurability durability = SaveDurability::Disk);
HOSTSIM_API void writeConfigFile(const std::filesystem::path &file, const ConfigLayout &layout,
                                 const ConfigValues &values,
                                 SaveDurability durability = SaveDurability::Disk);

// Removes the temporary files that a host killed in the middle of a save left beside `file` (or
// beside its link's target). Only safe while this process holds the data folder.
HOSTSIM_API void removeLeftoverTemporaries(const std::filesystem::path &file);

} // namespace hostsim
