// Reading and writing config.cfg, the file the host keeps its saved console variables in.
#include "hostsim/ConfigFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "FileFaultSeam.h"
#include "Quoting.h"
#include "hostsim/platform/Files.h"

namespace hostsim {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

using quoting::shown;

// Reads one line; the reason it cannot, if it cannot.
std::optional<std::string> readLine(std::string_view line, std::string &name, std::string &value) {
  std::size_t pos = 0;
  while (pos < line.size() && !isBlank(line[pos]) && line[pos] != '"') {
    ++pos;
  }
  name.assign(line.substr(0, pos));
  if (name.empty()) {
    return "no variable name before the value";
  }
  const std::string who = shown(name);
  while (pos < line.size() && isBlank(line[pos])) {
    ++pos;
  }
  if (pos == line.size()) {
    return "no value after " + who + ": expected " + who + " \"VALUE\"";
  }
  if (line[pos] != '"') {
    return "the value of " + who + " is not in double quotes";
  }
  quoting::Reading quoted = quoting::config::read(line.substr(pos));
  switch (quoted.fault) {
  case quoting::Fault::None:
    break;
  case quoting::Fault::Unclosed:
    return "the value of " + who + " has no closing quote";
  case quoting::Fault::LoneBackslash:
    return "the value of " + who + " ends in a lone backslash";
  case quoting::Fault::UnknownEscape:
    return "the value of " + who + " has an unknown escape \\" +
           shown(std::string_view(&quoted.escaped, 1));
  }
  value = std::move(quoted.text);
  pos += quoted.end;
  if (pos != line.size()) {
    return "text after the closing quote of the value of " + who;
  }
  return std::nullopt;
}

// The file a path names once its symbolic links are followed: saving replaces the link's
// target and leaves the link in place. A loop of links stops here and fails at the write.
std::filesystem::path followLinks(std::filesystem::path file) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error)) {
      return file;
    }
    const std::filesystem::path to = std::filesystem::read_symlink(file, error);
    if (error) {
      return file;
    }
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  return file;
}

// Whether `name` is a temporary file of a save of `target`: TARGET.PID.tmp. Any other name is
// the user's, even one that ends in .tmp.
bool isTemporaryOf(std::string_view name, std::string_view target) {
  if (name.size() <= target.size() || name.substr(0, target.size()) != target) {
    return false;
  }
  name.remove_prefix(target.size());
  constexpr std::string_view Suffix = ".tmp";
  if (name.size() < Suffix.size() || name.substr(name.size() - Suffix.size()) != Suffix) {
    return false;
  }
  name.remove_suffix(Suffix.size());
  if (name.size() < 2 || name.front() != '.') {
    return false;
  }
  name.remove_prefix(1);
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string formatConfigLine(std::string_view name, std::string_view value) {
  std::string line(name);
  line.push_back(' ');
  quoting::config::append(line, value);
  return line;
}

std::string formatConfig(const ConfigValues &values) {
  // The map is ordered by name already.
  std::string text;
  for (const auto &[name, value] : values) {
    text.append(formatConfigLine(name, value));
    text.push_back('\n');
  }
  return text;
}

namespace {

// What the reading made of a line, in the top bits of its start.
constexpr std::uint64_t VariableLine = std::uint64_t{1} << 63U;
// A later line gives the same name: this one's value never counts and a save leaves it out.
constexpr std::uint64_t SupersededLine = std::uint64_t{1} << 62U;
// An earlier line gives the same name: reported.
constexpr std::uint64_t RepeatedLine = std::uint64_t{1} << 61U;
constexpr std::uint64_t UnreadableLine = std::uint64_t{1} << 60U;
constexpr std::uint64_t LineFlags = VariableLine | SupersededLine | RepeatedLine | UnreadableLine;
constexpr std::uint64_t ReportedLine = RepeatedLine | UnreadableLine;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

ConfigLayout::ConfigLayout(std::string text) : text_(std::move(text)) {
  if (std::string_view(text_).substr(0, ByteOrderMark.size()) == ByteOrderMark) {
    start_ = ByteOrderMark.size();
  }
  if (text_.size() >= (std::uint64_t{1} << 60U)) {
    throw ConfigError("config.cfg is too large to read");
  }
  lines_.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);
  std::string name;
  std::string value;
  for (std::size_t at = start_; at < text_.size();) {
    const std::size_t end = std::min(text_.find('\n', at), text_.size());
    std::uint64_t line = at;
    const std::string_view said = trimmed(std::string_view(text_).substr(at, end - at));
    if (!said.empty()) {
      line |= readLine(said, name, value) ? UnreadableLine : VariableLine;
    }
    lines_.push_back(line);
    at = end + 1;
  }
  if (lines_.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw ConfigError("config.cfg has more lines than the host reads");
  }
  byName_.reserve(
      static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [](std::uint64_t line) {
        return (line & VariableLine) != 0;
      })));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if ((lines_[i] & VariableLine) != 0) {
      byName_.push_back(static_cast<std::uint32_t>(i));
    }
  }
  // By name, then in the order of the file: the lines of one name side by side, the one that
  // counts last. No copy of a name is made, so a file of millions of names costs their indexes.
  std::sort(byName_.begin(), byName_.end(), [this](std::uint32_t left, std::uint32_t right) {
    const int order = nameAt(left).compare(nameAt(right));
    return order != 0 ? order < 0 : left < right;
  });
  for (std::size_t i = 1; i < byName_.size(); ++i) {
    if (nameAt(byName_[i - 1]) == nameAt(byName_[i])) {
      lines_[byName_[i - 1]] |= SupersededLine;
      lines_[byName_[i]] |= RepeatedLine;
    }
  }
  problemCount_ = static_cast<std::size_t>(std::count_if(
      lines_.begin(), lines_.end(), [](std::uint64_t line) { return (line & ReportedLine) != 0; }));
}

std::string_view ConfigLayout::lineWithBreak(std::size_t index) const {
  const std::size_t begin = lines_[index] & ~LineFlags;
  const std::size_t end = index + 1 < lines_.size() ? lines_[index + 1] & ~LineFlags : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

std::string_view ConfigLayout::lineText(std::size_t index) const {
  std::string_view line = lineWithBreak(index);
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view ConfigLayout::nameAt(std::size_t index) const {
  // A variable line's name always ends at a blank or at its value's quote, before its line
  // break: no need to find where the line ends. The sort calls this millions of times.
  const char *const text = text_.data();
  std::size_t begin = lines_[index] & ~LineFlags;
  while (begin < text_.size() && isBlank(text[begin])) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < text_.size() && !isBlank(text[end]) && text[end] != '"' && text[end] != '\n') {
    ++end;
  }
  return {text + begin, end - begin};
}

std::pair<std::size_t, std::size_t> ConfigLayout::linesNamed(std::string_view name) const {
  const auto first = std::lower_bound(
      byName_.begin(), byName_.end(), name,
      [this](std::uint32_t line, std::string_view key) { return nameAt(line) < key; });
  auto last = first;
  while (last != byName_.end() && nameAt(*last) == name) {
    ++last;
  }
  return {static_cast<std::size_t>(first - byName_.begin()),
          static_cast<std::size_t>(last - byName_.begin())};
}

std::optional<std::string> ConfigLayout::value(std::string_view name) const {
  const auto [first, last] = linesNamed(name);
  if (first == last) {
    return std::nullopt;
  }
  std::string read;
  std::string value;
  readLine(trimmed(lineText(byName_[last - 1])), read, value);
  return value;
}

ConfigValues ConfigLayout::values() const {
  ConfigValues values;
  std::string name;
  std::string value;
  for (const std::uint32_t line : byName_) {
    if ((lines_[line] & SupersededLine) == 0) {
      readLine(trimmed(lineText(line)), name, value);
      values.emplace_hint(values.end(), name, value);
    }
  }
  return values;
}

std::vector<ConfigProblem> ConfigLayout::problems(std::size_t limit) const {
  std::vector<ConfigProblem> problems;
  std::string name;
  std::string value;
  for (std::size_t i = 0; i < lines_.size() && problems.size() < limit; ++i) {
    if ((lines_[i] & UnreadableLine) != 0) {
      // Marked unreadable because this same read of the line gave a problem.
      // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
      problems.push_back({i + 1, *readLine(trimmed(lineText(i)), name, value), true});
    } else if ((lines_[i] & RepeatedLine) != 0) {
      const std::string_view repeated = nameAt(i);
      const auto [first, last] = linesNamed(repeated);
      // The line of this name just before this one.
      const auto self = std::find(byName_.begin() + static_cast<std::ptrdiff_t>(first),
                                  byName_.begin() + static_cast<std::ptrdiff_t>(last), i);
      const std::size_t earlier = *(self - 1);
      problems.push_back({i + 1,
                          shown(repeated) + " is given again (first at line " +
                              std::to_string(earlier + 1) + "); the later line counts",
                          false});
    }
  }
  return problems;
}

std::vector<std::string_view> ConfigLayout::keptLines() const {
  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if ((lines_[i] & VariableLine) == 0) {
      kept.push_back(lineWithBreak(i));
    }
  }
  return kept;
}

void ConfigLayout::format(std::string &out, const ConfigValues &values) const {
  // One block of about the file's size: a text grown by doubling would hold its old and new
  // blocks at once, twice the file at the moment it moves.
  std::size_t size = out.size() + text_.size() + ByteOrderMark.size();
  for (const auto &[name, value] : values) {
    size += name.size() + 2 * value.size() + 5;
  }
  out.reserve(size);
  if (hasByteOrderMark()) {
    out.append(text_, 0, start_);
  }
  // A last line read without a line break gets one only when something comes after it.
  bool open = false;
  bool atStart = true;
  auto put = [this, &out, &open, &atStart](std::string_view bytes) {
    // A line that starts with the mark's bytes and comes first only now (the lines before it
    // were given again later) would lose them to the next reading: a mark in front keeps them.
    if (atStart && !hasByteOrderMark() && bytes.starts_with(ByteOrderMark)) {
      out.append(ByteOrderMark);
    }
    atStart = false;
    if (open) {
      out.push_back('\n');
    }
    out.append(bytes);
    open = !bytes.empty() && bytes.back() != '\n';
  };
  // A line the host writes ends as the line it replaces does, and an added one as the file's
  // first line does, so that a file of CRLF lines stays one through every save.
  auto breakOf = [](std::string_view line) -> std::string_view {
    return line.ends_with("\r\n") ? "\r\n" : "\n";
  };
  std::string_view fileBreak = "\n";
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const std::string_view line = lineWithBreak(i); line.ends_with('\n')) {
      fileBreak = breakOf(line);
      break;
    }
  }
  auto write = [&put](std::string_view name, std::string_view value, std::string_view ending) {
    std::string line = formatConfigLine(name, value);
    line.append(ending);
    put(line);
  };
  // The values the file has no line for, in name order, each written before the first variable
  // line that sorts after it.
  std::vector<const ConfigValues::value_type *> added;
  for (const auto &entry : values) {
    if (const auto [first, last] = linesNamed(entry.first); first == last) {
      added.push_back(&entry);
    }
  }
  auto next = added.begin();
  std::string name;
  std::string value;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::uint64_t flags = lines_[i] & LineFlags;
    if ((flags & VariableLine) == 0) {
      put(lineWithBreak(i));
      continue;
    }
    if ((flags & SupersededLine) != 0) {
      continue;
    }
    const std::string_view named = nameAt(i);
    for (; next != added.end() && (*next)->first < named; ++next) {
      write((*next)->first, (*next)->second, fileBreak);
    }
    const auto found = values.find(named);
    if (found == values.end()) {
      put(lineWithBreak(i));
      continue;
    }
    readLine(trimmed(lineText(i)), name, value);
    if (value == found->second) {
      put(lineWithBreak(i));
    } else {
      write(found->first, found->second, breakOf(lineWithBreak(i)));
    }
  }
  for (; next != added.end(); ++next) {
    write((*next)->first, (*next)->second, fileBreak);
  }
}

std::string formatConfig(const ConfigLayout &layout, const ConfigValues &values) {
  std::string text;
  layout.format(text, values);
  return text;
}

ConfigReading parseConfig(std::string_view text) {
  ConfigReading reading;
  reading.layout = ConfigLayout(std::string(text));
  reading.values = reading.layout.values();
  reading.problems = reading.layout.problems(reading.layout.problemCount());
  return reading;
}

std::vector<std::string> describeProblems(const std::filesystem::path &file,
                                          const ConfigReading &reading, std::size_t limit) {
  return describeProblems(file, reading.layout, limit);
}

std::vector<std::string> describeProblems(const std::filesystem::path &file,
                                          const ConfigLayout &layout, std::size_t limit) {
  std::vector<std::string> lines;
  const std::size_t count = layout.problemCount();
  for (const ConfigProblem &problem : layout.problems(limit)) {
    lines.push_back(file.string() + ":" + std::to_string(problem.line) + ": " + problem.reason +
                    (problem.kept ? "; line kept as it is" : ""));
  }
  if (count > limit) {
    const std::size_t more = count - limit;
    lines.push_back(file.string() + ": " + std::to_string(more) + " more line" +
                    (more == 1 ? "" : "s") + " with problems not shown");
  }
  return lines;
}

ConfigReading readConfigFile(const std::filesystem::path &file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    return {};
  }
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw ConfigError("cannot read " + file.string() + ": " +
                      std::generic_category().message(errno));
  }
  std::string text;
  std::array<char, 4096> buffer{};
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    throw ConfigError("cannot read " + file.string() + ": " +
                      std::generic_category().message(errno));
  }
  return parseConfig(text);
}

void writeConfigFile(const std::filesystem::path &file, const ConfigValues &values,
                     SaveDurability durability) {
  writeConfigFile(file, ConfigLayout{}, values, durability);
}

void writeConfigFile(const std::filesystem::path &file, const ConfigLayout &layout,
                     const ConfigValues &values, SaveDurability durability) {
  const platform::Failure failure = platform::replaceWhole(
      followLinks(file), formatConfig(layout, values), durability == SaveDurability::Disk,
      files::injectedFault, files::observedSaveStep);
  if (failure) {
    throw ConfigError(failure.step + ": " + failure.reason.message());
  }
}

void removeLeftoverTemporaries(const std::filesystem::path &file) {
  const std::filesystem::path target = followLinks(file);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string name = target.filename().string();
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    return;
  }
  for (const auto &entry : entries) {
    if (isTemporaryOf(entry.path().filename().string(), name)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

} // namespace hostsim
