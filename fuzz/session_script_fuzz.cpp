// The session-script reader on any text: it never fails to answer, every line is a command, an
// error or nothing, every command reads again from its own source to the same command, and the
// numbers and files it lets through stay within the bounds the runner relies on.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "SessionScript.h"

namespace script = hostsim::script;
using velorim::fuzzing::require;

namespace {

// A command's source split at blanks and tabs: its name, then its arguments.
std::vector<std::string> wordsOf(std::string_view source) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t start = source.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(source.find_first_of(" \t", start), source.size());
    words.emplace_back(source.substr(start, end - start));
    at = end;
  }
  return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const script::Script parsed = script::parseScript(text);

  std::size_t lines = 0;
  for (std::string_view rest = text; !rest.empty();) {
    ++lines;
    const std::size_t end = rest.find('\n');
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  require(parsed.lines.size() + parsed.errors.size() <= lines,
          "more commands and errors than lines");
  std::size_t previous = 0;
  for (const script::ScriptLine &line : parsed.lines) {
    require(line.number > previous && line.number <= lines, "line numbers out of order");
    previous = line.number;
    const script::ParsedLine again = script::parseLine(line.source);
    require(again.error.empty() && again.command && again.command->kind == line.command.kind,
            [&] { return "the command's own source does not read again to it: " + line.source; });
    const script::Command &command = line.command;
    if (command.kind == script::CommandKind::Play || command.kind == script::CommandKind::Idle) {
      require(std::isfinite(command.seconds) && command.seconds >= 0.0 &&
                  command.seconds <= script::MaxSeconds,
              [&] { return "a span outside 0 to MaxSeconds: " + line.source; });
    }
    if (command.kind == script::CommandKind::Canvas) {
      require(command.canvasSize.X >= 0 && command.canvasSize.Y >= 0 &&
                  command.canvasSize.X <= script::MaxCanvasSide &&
                  command.canvasSize.Y <= script::MaxCanvasSide,
              [&] { return "a canvas outside 0 to MaxCanvasSide: " + line.source; });
    }
    if (command.kind == script::CommandKind::Kph) {
      require(std::isfinite(command.velocity.X) && std::isfinite(command.velocity.Y) &&
                  std::isfinite(command.velocity.Z),
              [&] { return "a velocity that is no finite float: " + line.source; });
    }
    if (command.kind == script::CommandKind::Ball) {
      // A game can hand the plug-in any float, so `ball` says the non-finite ones, but only by
      // their words: a decimal that overflows a float is a typo, not an infinity.
      const std::vector<std::string> words = wordsOf(line.source);
      const std::array<float, 3> components{command.velocity.X, command.velocity.Y,
                                            command.velocity.Z};
      for (std::size_t at = 0; at < components.size(); ++at) {
        const float value = components.at(at);
        const std::string word = words.size() == 4 ? words.at(at + 1) : std::string();
        require(std::isfinite(value) || (std::isnan(value) && word == "nan") ||
                    (value > 0 && (word == "inf" || word == "+inf")) ||
                    (value < 0 && word == "-inf"),
                [&] { return "a non-finite velocity not written as its word: " + line.source; });
      }
    }
    if (command.kind == script::CommandKind::Snapshot) {
      const std::filesystem::path file = std::filesystem::path(command.text).lexically_normal();
      require(!command.text.empty() && file.is_relative() && !file.has_root_directory() &&
                  (file.empty() || *file.begin() != ".."),
              [&] { return "a snapshot outside the data folder: " + line.source; });
    }
  }
  for (const script::ScriptError &error : parsed.errors) {
    require(error.line >= 1 && error.line <= lines && !error.message.empty(),
            "an error without line or message");
  }
  return 0;
}
