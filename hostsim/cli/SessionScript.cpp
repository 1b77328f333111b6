// Reading session scripts: one command per line, `#` comments, quoted texts.
#include "SessionScript.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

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

// A TEXT argument: the rest of the line, or a double-quoted text with \" and \\ escapes.
std::string readText(std::string_view rest, std::string_view what) {
  rest = trimmed(rest);
  if (rest.empty()) {
    throw Failure{std::string(what) + " needs a TEXT (\"\" is the empty text)"};
  }
  if (rest.front() != '"') {
    return std::string(rest);
  }
  std::string text;
  std::size_t pos = 1;
  while (true) {
    if (pos >= rest.size()) {
      throw Failure{"the quoted TEXT of " + std::string(what) + " has no closing quote"};
    }
    const char c = rest[pos++];
    if (c == '"') {
      break;
    }
    if (c == '\\') {
      if (pos >= rest.size() || (rest[pos] != '"' && rest[pos] != '\\')) {
        throw Failure{"the quoted TEXT of " + std::string(what) +
                      " has a backslash that is not \\\" or \\\\"};
      }
      text.push_back(rest[pos++]);
      continue;
    }
    text.push_back(c);
  }
  if (pos != rest.size()) {
    throw Failure{"text after the closing quote of " + std::string(what) +
                  "'s TEXT (quote the whole TEXT)"};
  }
  return text;
}

void expectNoMore(std::string_view rest, std::string_view usage) {
  if (!trimmed(rest).empty()) {
    throw Failure{"too many words: usage is \"" + std::string(usage) + "\""};
  }
}

template <typename Number> std::optional<Number> readNumber(std::string_view word) {
  Number value{};
  const char *end = word.data() + word.size();
  const auto [ptr, error] = std::from_chars(word.data(), end, value);
  if (word.empty() || error != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

double readSeconds(std::string_view word, std::string_view command) {
  const auto seconds = readNumber<double>(word);
  if (!seconds || !(*seconds >= 0.0 && *seconds <= MaxSeconds)) {
    throw Failure{"bad number \"" + std::string(word) + "\" for " + std::string(command) +
                  ": expected seconds from 0 to 86400"};
  }
  return *seconds;
}

float readComponent(std::string_view word) {
  const auto value = readNumber<float>(word);
  if (!value) {
    throw Failure{"bad number \"" + std::string(word) +
                  "\" for ball: expected a velocity in game units per second"};
  }
  return *value;
}

std::string_view requireWord(std::string_view &rest, std::string_view usage) {
  const std::string_view word = nextWord(rest);
  if (word.empty()) {
    throw Failure{"missing a word: usage is \"" + std::string(usage) + "\""};
  }
  return word;
}

Command readCommand(std::string_view line) {
  std::string_view rest = line;
  const std::string_view keyword = nextWord(rest);
  Command command;
  auto bare = [&](CommandKind kind) {
    expectNoMore(rest, keyword);
    command.kind = kind;
    return command;
  };
  if (keyword == "load") {
    return bare(CommandKind::Load);
  }
  if (keyword == "unload") {
    return bare(CommandKind::Unload);
  }
  if (keyword == "tick") {
    return bare(CommandKind::Tick);
  }
  if (keyword == "frame") {
    return bare(CommandKind::Frame);
  }
  if (keyword == "goal") {
    return bare(CommandKind::Goal);
  }
  if (keyword == "play" || keyword == "idle") {
    const std::string usage = std::string(keyword) + " SECONDS";
    command.kind = keyword == "play" ? CommandKind::Play : CommandKind::Idle;
    command.seconds = readSeconds(requireWord(rest, usage), keyword);
    expectNoMore(rest, usage);
    return command;
  }
  if (keyword == "game" || keyword == "server") {
    const bool game = keyword == "game";
    const std::string_view yes = game ? "on" : "valid";
    const std::string_view no = game ? "off" : "none";
    const std::string usage = std::string(keyword) + " " + std::string(yes) + "|" + std::string(no);
    const std::string_view word = requireWord(rest, usage);
    if (word != yes && word != no) {
      throw Failure{"\"" + std::string(word) + "\" is neither " + std::string(yes) + " nor " +
                    std::string(no) + ": usage is \"" + usage + "\""};
    }
    expectNoMore(rest, usage);
    command.kind = game ? CommandKind::Game : CommandKind::Server;
    command.on = word == yes;
    return command;
  }
  if (keyword == "ball") {
    constexpr std::string_view usage = "ball X Y Z\" or \"ball none";
    const std::string_view first = requireWord(rest, usage);
    if (first == "none") {
      expectNoMore(rest, usage);
      command.kind = CommandKind::BallNone;
      return command;
    }
    command.kind = CommandKind::Ball;
    command.velocity.X = readComponent(first);
    command.velocity.Y = readComponent(requireWord(rest, usage));
    command.velocity.Z = readComponent(requireWord(rest, usage));
    expectNoMore(rest, usage);
    return command;
  }
  if (keyword == "kph") {
    const std::string_view word = requireWord(rest, "kph V");
    const auto kph = readNumber<double>(word);
    if (!kph) {
      throw Failure{"bad number \"" + std::string(word) + "\" for kph: expected a speed in KPH"};
    }
    expectNoMore(rest, "kph V");
    command.kind = CommandKind::Kph;
    command.velocity.X = unitsPerSecondForKph(*kph);
    return command;
  }
  if (keyword == "console") {
    if (rest.empty()) {
      throw Failure{"console needs a LINE for the host console"};
    }
    command.kind = CommandKind::Console;
    command.text = std::string(rest);
    return command;
  }
  if (keyword == "canvas") {
    const std::string_view word = requireWord(rest, "canvas WxH");
    const auto size = parseCanvasSize(word);
    if (!size) {
      throw Failure{"bad canvas size \"" + std::string(word) +
                    "\": expected WIDTHxHEIGHT, each from 1 to 16384"};
    }
    expectNoMore(rest, "canvas WxH");
    command.kind = CommandKind::Canvas;
    command.canvasSize = *size;
    return command;
  }
  if (keyword == "snapshot") {
    command.kind = CommandKind::Snapshot;
    command.text = readText(rest, "snapshot");
    return command;
  }
  if (keyword == "fault") {
    constexpr std::string_view usage = "fault cvar NAME";
    const std::string_view what = requireWord(rest, usage);
    if (what != "cvar") {
      throw Failure{"unknown fault \"" + std::string(what) + "\": usage is \"fault cvar NAME\""};
    }
    command.kind = CommandKind::FaultCvar;
    command.name = std::string(requireWord(rest, usage));
    expectNoMore(rest, usage);
    return command;
  }
  if (keyword == "expect") {
    constexpr std::string_view usage = "expect log TEXT\", \"expect cvar NAME TEXT\" or \"expect "
                                       "saved NAME TEXT";
    const std::string_view what = requireWord(rest, usage);
    if (what == "log") {
      command.kind = CommandKind::ExpectLog;
      command.text = readText(rest, "expect log");
      return command;
    }
    if (what == "cvar" || what == "saved") {
      command.kind = what == "cvar" ? CommandKind::ExpectCvar : CommandKind::ExpectSaved;
      command.name = std::string(requireWord(rest, usage));
      command.text = readText(rest, "expect " + std::string(what));
      return command;
    }
    throw Failure{"unknown expectation \"" + std::string(what) + "\": usage is \"" +
                  std::string(usage) + "\""};
  }
  throw Failure{"unknown command \"" + std::string(keyword) + "\" (hostsim --help lists them)"};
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
  const auto width = readNumber<std::int32_t>(text.substr(0, cross));
  const auto height = readNumber<std::int32_t>(text.substr(cross + 1));
  if (!width || !height || *width < 1 || *height < 1 || *width > MaxCanvasSide ||
      *height > MaxCanvasSide) {
    return std::nullopt;
  }
  return Vector2{*width, *height};
}

float unitsPerSecondForKph(double kph) {
  const double units = kph / 0.036;
  // A double beyond the float range has no nearest float to convert to; it is an infinity.
  if (std::isfinite(units) &&
      std::fabs(units) > static_cast<double>(std::numeric_limits<float>::max())) {
    return units > 0.0 ? std::numeric_limits<float>::infinity()
                       : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(units);
}

} // namespace hostsim::script
