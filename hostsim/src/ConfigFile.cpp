// Reading and writing config.cfg, the file the host keeps its saved console variables in.
#include "hostsim/ConfigFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <set>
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

std::string formatConfig(const ConfigLayout &layout, const ConfigValues &values) {
  std::set<std::string_view> inLayout;
  for (const auto &line : layout) {
    if (!line.kept) {
      inLayout.insert(line.text);
    }
  }
  std::vector<const ConfigValues::value_type *> added;
  for (const auto &entry : values) {
    if (inLayout.count(entry.first) == 0) {
      added.push_back(&entry);
    }
  }
  std::string text;
  auto write = [&text](std::string_view name, std::string_view value) {
    text.append(formatConfigLine(name, value));
    text.push_back('\n');
  };
  auto next = added.begin();
  for (const auto &line : layout) {
    if (line.kept) {
      text.append(line.text);
      text.push_back('\n');
      continue;
    }
    for (; next != added.end() && (*next)->first < line.text; ++next) {
      write((*next)->first, (*next)->second);
    }
    if (const auto found = values.find(line.text); found != values.end()) {
      write(found->first, found->second);
    }
  }
  for (; next != added.end(); ++next) {
    write((*next)->first, (*next)->second);
  }
  return text;
}

ConfigReading parseConfig(std::string_view text) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
    text.remove_prefix(ByteOrderMark.size());
  }
  ConfigReading reading;
  // Where each name was read: its line number and its place in the layout.
  std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> readAt;
  std::vector<bool> superseded;
  std::size_t lineNumber = 0;
  std::string name;
  std::string value;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view raw = end == std::string_view::npos ? text : text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
    }
    const std::string_view line = trimmed(raw);
    if (line.empty()) {
      reading.layout.push_back({true, std::string(raw)});
      superseded.push_back(false);
      continue;
    }
    if (auto reason = readLine(line, name, value)) {
      reading.problems.push_back({lineNumber, std::move(*reason), true});
      reading.layout.push_back({true, std::string(raw)});
      superseded.push_back(false);
      continue;
    }
    if (const auto earlier = readAt.find(name); earlier != readAt.end()) {
      reading.problems.push_back({lineNumber,
                                  shown(name) + " is given again (first at line " +
                                      std::to_string(earlier->second.first) +
                                      "); the later line counts",
                                  false});
      superseded[earlier->second.second] = true;
      earlier->second = {lineNumber, reading.layout.size()};
    } else {
      readAt.emplace(name, std::make_pair(lineNumber, reading.layout.size()));
    }
    reading.layout.push_back({false, name});
    superseded.push_back(false);
    reading.values.insert_or_assign(name, value);
  }
  // A superseded line's value is gone from the host; the name is written once, where the line
  // that counts was.
  ConfigLayout layout;
  layout.reserve(reading.layout.size());
  for (std::size_t i = 0; i < reading.layout.size(); ++i) {
    if (!superseded[i]) {
      layout.push_back(std::move(reading.layout[i]));
    }
  }
  reading.layout = std::move(layout);
  return reading;
}

std::vector<std::string> describeProblems(const std::filesystem::path &file,
                                          const ConfigReading &reading, std::size_t limit) {
  std::vector<std::string> lines;
  const std::size_t count = reading.problems.size();
  for (std::size_t i = 0; i < count && i < limit; ++i) {
    const ConfigProblem &problem = reading.problems[i];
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
