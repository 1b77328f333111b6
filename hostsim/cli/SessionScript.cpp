// Reading session scripts: one command per line, `#` comments, quoted texts.
#include "SessionScript.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "Quoting.h"
#include "SessionCommands.h"
#include "hostsim/GameEvents.h"

namespace hostsim::script {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

// The line up to its comment: a `#` that starts a word outside double quotes.
std::string_view withoutComment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '#' && (i == 0 || isBlank(line[i - 1]))) {
      return line.substr(0, i);
    }
  }
  return line;
}

// Takes the next word off the front of `rest`.
std::string_view nextWord(std::string_view &rest) {
  rest = trimmed(rest);
  std::size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) {
    ++end;
  }
  const std::string_view word = rest.substr(0, end);
  rest = trimmed(rest.substr(end));
  return word;
}

struct Failure {
  std::string message;
};

// A TEXT argument: the rest of the line, or a double-quoted text in the script's dialect.
std::string readText(std::string_view rest, std::string_view what) {
  rest = trimmed(rest);
  if (rest.empty()) {
    throw Failure{std::string(what) + " needs a TEXT (\"\" is the empty text)"};
  }
  if (rest.front() != '"') {
    return std::string(rest);
  }
  quoting::Reading quoted = quoting::script::read(rest);
  switch (quoted.fault) {
  case quoting::Fault::None:
    break;
  case quoting::Fault::Unclosed:
    throw Failure{"the quoted TEXT of " + std::string(what) + " has no closing quote"};
  case quoting::Fault::LoneBackslash:
  case quoting::Fault::UnknownEscape:
    throw Failure{"the quoted TEXT of " + std::string(what) +
                  " has a backslash that is not \\\" or \\\\"};
  }
  if (quoted.end != rest.size()) {
    throw Failure{"text after the closing quote of " + std::string(what) +
                  "'s TEXT (quote the whole TEXT)"};
  }
  return std::move(quoted.text);
}

void expectNoMore(std::string_view rest, std::string_view usage) {
  if (!trimmed(rest).empty()) {
    throw Failure{"too many words: usage is \"" + std::string(usage) + "\""};
  }
}

std::string_view requireWord(std::string_view &rest, std::string_view usage) {
  const std::string_view word = nextWord(rest);
  if (word.empty()) {
    throw Failure{"missing a word: usage is \"" + std::string(usage) + "\""};
  }
  return word;
}

template <typename Number> std::optional<Number> readInteger(std::string_view word) {
  Number value{};
  const char *end = word.data() + word.size();
  // from_chars reads the range up to `end`, no terminator.
  // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage)
  const auto [ptr, error] = std::from_chars(word.data(), end, value);
  if (word.empty() || error != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// Whether a decimal number the reader found out of range is one too small for a double rather
// than too large: its first significant digit is after the decimal point, or its exponent is
// negative, by far.
bool belowTheDoubleRange(std::string_view word) {
  const std::size_t exponentAt = word.find_first_of("eE");
  const std::string_view digits = word.substr(0, exponentAt);
  long long exponent = 0;
  if (exponentAt != std::string_view::npos) {
    const std::string_view written = word.substr(exponentAt + 1);
    const auto value = readInteger<long long>(
        written.empty() || written.front() != '+' ? written : written.substr(1));
    // An exponent too long for its own type is far beyond either end of the range.
    exponent = value ? *value : (written.find('-') == 0 ? -1'000'000 : 1'000'000);
  }
  const std::size_t point = digits.find('.');
  const std::size_t first = digits.find_first_of("123456789");
  const long long places =
      point == std::string_view::npos || first < point
          ? static_cast<long long>((point == std::string_view::npos ? digits.size() : point) -
                                   first)
          : -static_cast<long long>(first - point - 1);
  return exponent < 0 && places + exponent < 0;
}

// A decimal number as a double; one too small for a double is a zero of its sign.
std::optional<double> readDecimal(std::string_view word) {
  double value = 0.0;
  const char *end = word.data() + word.size();
  // from_chars reads the range up to `end`, no terminator.
  // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage)
  const auto [ptr, error] = std::from_chars(word.data(), end, value);
  if (word.empty() || ptr != end) {
    return std::nullopt;
  }
  if (error == std::errc::result_out_of_range && belowTheDoubleRange(word)) {
    return word.front() == '-' ? -0.0 : 0.0;
  }
  if (error != std::errc() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The nearest float to `value`, when that is finite. A double beyond the largest float by less
// than half a step still rounds to it; converting one further out is undefined, not infinite.
std::optional<float> nearestFiniteFloat(double value) {
  const double largest = static_cast<double>(std::numeric_limits<float>::max());
  const double halfStep = std::ldexp(1.0, std::numeric_limits<float>::max_exponent - 1 -
                                              std::numeric_limits<float>::digits);
  const double size = std::fabs(value);
  if (!(size < largest + halfStep)) {
    return std::nullopt;
  }
  if (size > largest) {
    return static_cast<float>(std::copysign(largest, value));
  }
  return static_cast<float>(value);
}

// The words a velocity component takes for the floats that are no finite number.
std::optional<float> nonFiniteComponent(std::string_view word) {
  if (word == "nan") {
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (word == "inf" || word == "+inf") {
    return std::numeric_limits<float>::infinity();
  }
  if (word == "-inf") {
    return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

std::string limitText(double limit) {
  std::array<char, 32> text{};
  const int length = std::snprintf(text.data(), text.size(), "%.8g", limit);
  return {text.data(), static_cast<std::size_t>(length > 0 ? length : 0)};
}

// What to add to a refusal when the word looks like a number written in a form the reader does
// not take (+1, 0x10, 2s), so that the message names the form and not only the range.
std::string formNote(std::string_view word) {
  const char first = word.empty() ? '\0' : word.front();
  const bool numberLike =
      (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
  double ignored = 0.0;
  const char *end = word.data() + word.size();
  // from_chars reads the range up to `end`, no terminator.
  // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage)
  if (!numberLike || std::from_chars(word.data(), end, ignored).ptr == end) {
    return {};
  }
  return "; numbers are plain decimals such as 2, 0.5 or -1e3 (no + sign, no 0x, no unit)";
}

// One message for every number a float argument refuses, naming the range it takes.
Failure badFloat(std::string_view word, const CommandEntry &entry, double limit,
                 std::string_view alsoTaken = {}) {
  return Failure{"bad number \"" + quoting::shown(word) + "\" for " + std::string(entry.words) +
                 ": expected a number from -" + limitText(limit) + " to " + limitText(limit) +
                 std::string(alsoTaken) + formNote(word)};
}

// A FILE argument: a path inside the data folder, as the user means it.
std::string readFile(std::string_view rest, const CommandEntry &entry) {
  const std::string what(entry.words);
  if (trimmed(rest).empty()) {
    throw Failure{what + " needs a FILE: a .png path inside the data folder"};
  }
  std::string file = readText(rest, what);
  if (file.empty()) {
    throw Failure{what + " needs a FILE inside the data folder (\"\" names none)"};
  }
  const std::filesystem::path path(file);
  if (path.has_root_name() || path.has_root_directory()) {
    throw Failure{what + " FILE \"" + quoting::shown(file) +
                  "\" is an absolute path; give one relative to the data folder"};
  }
  const std::filesystem::path normal = path.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") {
    throw Failure{what + " FILE \"" + quoting::shown(file) + "\" leads out of the data folder"};
  }
  if (normal.empty() || normal == "." || !normal.has_filename()) {
    throw Failure{what + " FILE \"" + quoting::shown(file) + "\" names a folder, not a file"};
  }
  // A snapshot is a PNG: a name of any other kind is most likely one of the host's own files
  // (config.cfg, console.log) or another the user keeps there, which it must not overwrite.
  std::string extension = normal.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".png") {
    throw Failure{what + " FILE \"" + quoting::shown(file) +
                  "\" does not end in .png; a snapshot is written only to a .png file"};
  }
  return file;
}

// Reads the arguments of `entry` off `rest` into `command`.
void readArguments(const CommandEntry &entry, std::string_view rest, Command &command) {
  const std::string usage = entry.synopsis();
  std::size_t component = 0;
  for (const Argument &argument : entry.arguments) {
    switch (argument.kind) {
    case ArgumentKind::None:
      break;
    case ArgumentKind::Seconds: {
      const std::string_view word = requireWord(rest, usage);
      const auto seconds = readDecimal(word);
      if (!seconds || !(*seconds >= 0.0 && *seconds <= MaxSeconds)) {
        throw Failure{"bad number \"" + quoting::shown(word) + "\" for " +
                      std::string(entry.words) + ": expected seconds from 0 to " +
                      limitText(MaxSeconds) + formNote(word)};
      }
      command.seconds = *seconds;
      break;
    }
    case ArgumentKind::Component: {
      const std::string_view word = requireWord(rest, usage);
      // A game can hand a plug-in any float, so a script can name the ones that are no number;
      // a decimal too large for a float stays a typo.
      auto value = nonFiniteComponent(word);
      if (!value) {
        const auto number = readDecimal(word);
        value = number ? nearestFiniteFloat(*number) : std::nullopt;
      }
      if (!value) {
        throw badFloat(word, entry, largestComponent(), ", nan, inf or -inf");
      }
      (component == 0   ? command.velocity.X
       : component == 1 ? command.velocity.Y
                        : command.velocity.Z) = *value;
      ++component;
      break;
    }
    case ArgumentKind::Speed: {
      const std::string_view word = requireWord(rest, usage);
      const auto kph = readDecimal(word);
      const auto value = kph ? unitsPerSecondForKph(*kph) : std::nullopt;
      if (!value) {
        throw badFloat(word, entry, largestSpeed());
      }
      command.velocity.X = *value;
      break;
    }
    case ArgumentKind::Name:
      command.name = std::string(requireWord(rest, usage));
      break;
    case ArgumentKind::Choice: {
      const std::string_view word = requireWord(rest, usage);
      const std::size_t bar = argument.name.find('|');
      const std::string_view yes = argument.name.substr(0, bar);
      const std::string_view no = argument.name.substr(bar + 1);
      if (word != yes && word != no) {
        throw Failure{"\"" + quoting::shown(word) + "\" is neither " + std::string(yes) + " nor " +
                      std::string(no) + ": usage is \"" + usage + "\""};
      }
      command.on = word == yes;
      break;
    }
    case ArgumentKind::CanvasSize: {
      const std::string_view word = requireWord(rest, usage);
      const auto size = parseCanvasSize(word);
      if (!size) {
        throw Failure{"bad canvas size \"" + quoting::shown(word) +
                      "\": expected WIDTHxHEIGHT, each from 0 to " + std::to_string(MaxCanvasSide)};
      }
      command.canvasSize = *size;
      break;
    }
    case ArgumentKind::File:
      command.text = readFile(rest, entry);
      return;
    case ArgumentKind::Text:
      command.text = readText(rest, entry.words);
      return;
    case ArgumentKind::Line:
      if (trimmed(rest).empty()) {
        throw Failure{std::string(entry.words) + " needs a LINE for the host console"};
      }
      command.text = std::string(trimmed(rest));
      return;
    }
  }
  expectNoMore(rest, usage);
}

// The words of `entry` at the front of `line`; what follows them, when they are there.
std::optional<std::string_view> afterWords(const CommandEntry &entry, std::string_view line) {
  std::string_view words = entry.words;
  std::string_view rest = line;
  while (!words.empty()) {
    if (nextWord(words) != nextWord(rest)) {
      return std::nullopt;
    }
  }
  return rest;
}

Command readCommand(std::string_view line) {
  std::string_view peek = line;
  const std::string_view keyword = nextWord(peek);
  // The entry whose words match the most of the line: "ball none" before "ball X Y Z".
  const CommandEntry *chosen = nullptr;
  std::string_view rest;
  std::string usages;
  for (const CommandEntry &entry : sessionCommands()) {
    std::string_view first = entry.words;
    if (nextWord(first) != keyword) {
      continue;
    }
    usages += (usages.empty() ? "\"" : " or \"") + entry.synopsis() + "\"";
    if (const auto after = afterWords(entry, line);
        after && (chosen == nullptr || entry.words.size() > chosen->words.size())) {
      chosen = &entry;
      rest = *after;
    }
  }
  if (usages.empty()) {
    throw Failure{"unknown command \"" + quoting::shown(keyword) +
                  "\" (hostsim --help lists them)"};
  }
  if (chosen == nullptr) {
    const std::string_view what = nextWord(peek);
    if (what.empty()) {
      throw Failure{"missing a word: usage is " + usages};
    }
    throw Failure{"unknown " + std::string(keyword) + " \"" + quoting::shown(what) +
                  "\": usage is " + usages};
  }
  Command command;
  command.kind = chosen->kind;
  readArguments(*chosen, rest, command);
  return command;
}

} // namespace

ParsedLine parseLine(std::string_view line) {
  ParsedLine parsed;
  const std::string_view source = trimmed(withoutComment(line));
  if (source.empty()) {
    return parsed;
  }
  parsed.source = std::string(source);
  try {
    parsed.command = readCommand(source);
  } catch (Failure &failure) {
    parsed.error = std::move(failure.message);
  }
  return parsed;
}

Script parseScript(std::string_view text) {
  Script script;
  // An editor's byte-order mark, as config.cfg's reader skips it: not part of the first command.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
    text.remove_prefix(ByteOrderMark.size());
  }
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ParsedLine parsed = parseLine(line);
    if (!parsed.error.empty()) {
      script.errors.push_back({number, std::move(parsed.error)});
    } else if (parsed.command) {
      script.lines.push_back({number, std::move(parsed.source), std::move(*parsed.command)});
    }
  }
  return script;
}

std::optional<Vector2> parseCanvasSize(std::string_view text) {
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) {
    return std::nullopt;
  }
  const auto width = readInteger<std::int32_t>(text.substr(0, cross));
  const auto height = readInteger<std::int32_t>(text.substr(cross + 1));
  if (!width || !height || *width < 0 || *height < 0 || *width > MaxCanvasSide ||
      *height > MaxCanvasSide) {
    return std::nullopt;
  }
  return Vector2{*width, *height};
}

std::optional<float> unitsPerSecondForKph(double kph) {
  const float units = velocityForKph(kph).X;
  return std::isfinite(units) ? std::optional<float>(units) : std::nullopt;
}

} // namespace hostsim::script
