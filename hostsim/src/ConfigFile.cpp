// Reading and writing config.cfg, the file the host keeps its saved console variables in.
#include "hostsim/ConfigFile.h"

#include <array>
#include <fstream>
#include <optional>
#include <system_error>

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
  while (pos < line.size() && isBlank(line[pos])) {
    ++pos;
  }
  if (pos == line.size()) {
    return "no value after " + name + ": expected " + name + " \"VALUE\"";
  }
  if (line[pos] != '"') {
    return "the value of " + name + " is not in double quotes";
  }
  ++pos;
  value.clear();
  while (true) {
    if (pos >= line.size()) {
      return "the value of " + name + " has no closing quote";
    }
    const char c = line[pos++];
    if (c == '"') {
      break;
    }
    if (c != '\\') {
      value.push_back(c);
      continue;
    }
    if (pos >= line.size()) {
      return "the value of " + name + " ends in a lone backslash";
    }
    const char escaped = line[pos++];
    switch (escaped) {
    case '"':
    case '\\':
      value.push_back(escaped);
      break;
    case 'n':
      value.push_back('\n');
      break;
    case 'r':
      value.push_back('\r');
      break;
    default:
      return std::string("the value of ") + name + " has an unknown escape \\" + escaped;
    }
  }
  if (pos != line.size()) {
    return "text after the closing quote of the value of " + name;
  }
  return std::nullopt;
}

} // namespace

std::string formatConfigLine(std::string_view name, std::string_view value) {
  std::string line(name);
  line.append(" \"");
  for (const char c : value) {
    switch (c) {
    case '"':
      line.append("\\\"");
      break;
    case '\\':
      line.append("\\\\");
      break;
    case '\n':
      line.append("\\n");
      break;
    case '\r':
      line.append("\\r");
      break;
    default:
      line.push_back(c);
    }
  }
  line.push_back('"');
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

ConfigReading parseConfig(std::string_view text) {
  ConfigReading reading;
  std::size_t lineNumber = 0;
  std::string name;
  std::string value;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line =
        trimmed(end == std::string_view::npos ? text : text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) {
      continue;
    }
    if (auto reason = readLine(line, name, value)) {
      reading.problems.push_back({lineNumber, std::move(*reason)});
      continue;
    }
    reading.values.insert_or_assign(name, value);
  }
  return reading;
}

ConfigReading readConfigFile(const std::filesystem::path &file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw ConfigError("cannot read " + file.string());
  }
  std::string text;
  std::array<char, 4096> buffer{};
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    throw ConfigError("cannot read " + file.string());
  }
  return parseConfig(text);
}

void writeConfigFile(const std::filesystem::path &file, const ConfigValues &values) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw ConfigError("cannot write " + temporary.string());
    }
    const std::string text = formatConfig(values);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw ConfigError("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw ConfigError("cannot replace " + file.string() + ": " + error.message());
  }
}

} // namespace hostsim
