// The session-script reader on any text: it never fails to answer, every line is a command, an
// error or nothing, every command reads again from its own source to the same command, and the
// numbers and files it lets through stay within the bounds the runner relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "SessionScript.h"

namespace script = hostsim::script;
using velorim::fuzzing::require;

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
    if (command.kind == script::CommandKind::Ball || command.kind == script::CommandKind::Kph) {
      require(std::isfinite(command.velocity.X) && std::isfinite(command.velocity.Y) &&
                  std::isfinite(command.velocity.Z),
              [&] { return "a velocity that is no finite float: " + line.source; });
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
