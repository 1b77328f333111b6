// The host's saved configuration as a file, config.cfg: one `NAME "VALUE"` line per variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// config.cfg as it was read: the file's whole text, kept, and where each of its lines starts, so
// that a save writes every line the host does not own back byte for byte: a line it cannot
// read, a comment, a blank line, a variable no plug-in changed, a byte-order mark, whatever ends
// each line. It costs the file's text and 12 bytes a line, so that a file of millions of lines
// reads in a small multiple of its size.
class HOSTSIM_API ConfigLayout {
public:
  ConfigLayout() = default;
  // Reads every line it can. A UTF-8 byte-order mark at the start is skipped, and blanks (a CR
  // of a CRLF line end among them) around a line are not part of what it says. A line it cannot
  // read is a problem and is kept; a name given again is a problem and the later line counts, as
  // at the host's console: the earlier one goes at the next save.
  explicit ConfigLayout(std::string text);

  // The value that counts for `name` (its last line), when the file gives one.
  [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
  // Every name the file gives, with the value that counts.
  [[nodiscard]] ConfigValues values() const;

  // How many lines have a problem, and the first `limit` of them in the order of the file.
  [[nodiscard]] std::size_t problemCount() const { return problemCount_; }
  [[nodiscard]] std::vector<ConfigProblem> problems(std::size_t limit) const;

  // What a save keeps whatever the values: the byte-order mark, and each line that is no
  // variable's, with its line break when it had one.
  [[nodiscard]] bool hasByteOrderMark() const { return start_ != 0; }
  [[nodiscard]] std::vector<std::string_view> keptLines() const;

  // Appends the text a save writes with `values`: each variable in the place of its line, as
  // it was read when its value is the one read, else written anew; a variable absent from
  // `values` as it was read; the lines kept as they are in theirs; a variable new to the file
  // before the first variable line whose name sorts after it (so a sorted file stays sorted).
  // The earlier lines of a name given again are left out. Costs one pass over the lines.
  void format(std::string &out, const ConfigValues &values) const;

private:
  [[nodiscard]] std::size_t lineCount() const { return lines_.size(); }
  // The line's bytes, its line break included when it had one.
  [[nodiscard]] std::string_view lineWithBreak(std::size_t index) const;
  [[nodiscard]] std::string_view lineText(std::size_t index) const;
  [[nodiscard]] std::string_view nameAt(std::size_t index) const;
  // The variable lines of `name`, in the order of the file, as a range of `byName_`.
  [[nodiscard]] std::pair<std::size_t, std::size_t> linesNamed(std::string_view name) const;

  std::string text_;
  // Past the byte-order mark, when there is one.
  std::size_t start_ = 0;
  // Each line's first byte in `text_`, with what the reading made of it in the top bits.
  std::vector<std::uint64_t> lines_;
  // The variable lines, by name and then in the order of the file.
  std::vector<std::uint32_t> byName_;
  std::size_t problemCount_ = 0;
};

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

// The layout of `text`, with its values and its problems taken out, for a caller that wants them
// all: see ConfigLayout for how a line reads.
HOSTSIM_API ConfigReading parseConfig(std::string_view text);

// The problems of a reading as lines for a person: "FILE:LINE: reason", names shown with control
// and non-UTF-8 bytes escaped and cut when long, at most `limit` lines and then one saying how
// many more there are.
HOSTSIM_API std::vector<std::string> describeProblems(const std::filesystem::path &file,
                                                      const ConfigLayout &layout,
                                                      std::size_t limit = 20);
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
