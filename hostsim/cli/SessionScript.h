// Session scripts read into commands: the language of `hostsim run` and `hostsim console`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/WrapperStructs.h"

namespace hostsim::script {

enum class CommandKind : std::uint8_t {
  Load,
  Unload,
  Play,
  Idle,
  Tick,
  Frame,
  Goal,
  Game,
  Server,
  Ball,
  BallNone,
  Kph,
  Console,
  Canvas,
  Snapshot,
  FaultCvar,
  ExpectLog,
  ExpectCvar,
  ExpectSaved,
};

struct Command {
  CommandKind kind = CommandKind::Tick;
  double seconds = 0.0; // play, idle
  bool on = false;      // game on|off, server valid|none
  Vector velocity;      // ball, kph
  Vector2 canvasSize;   // canvas
  std::string name;     // fault cvar, expect cvar, expect saved
  std::string text;     // console line, snapshot file, the expected text
};

// The longest `play` or `idle`, so that any span fits the host's clock with room to spare.
inline constexpr double MaxSeconds = 86400.0;
// The largest canvas side.
inline constexpr std::int32_t MaxCanvasSide = 16384;

// One line read. Blank lines and comments give neither a command nor an error.
struct ParsedLine {
  std::optional<Command> command;
  // Why the line cannot be read; empty when it can.
  std::string error;
  // The command as written, without its comment and surrounding blanks.
  std::string source;
};

ParsedLine parseLine(std::string_view line);

struct ScriptLine {
  std::size_t number = 0; // 1-based
  std::string source;
  Command command;
};

struct ScriptError {
  std::size_t line = 0; // 1-based
  std::string message;
};

struct Script {
  std::vector<ScriptLine> lines;
  std::vector<ScriptError> errors;
};

// Every line of a script's text; an unreadable line is reported and left out.
Script parseScript(std::string_view text);

// WIDTHxHEIGHT, each side 0 to MaxCanvasSide (the host draws on an empty canvas too).
std::optional<Vector2> parseCanvasSize(std::string_view text);

// The ball's velocity along X for a speed in KPH: the nearest float to kph / KphPerUnitPerSecond,
// when that is finite.
std::optional<float> unitsPerSecondForKph(double kph);

} // namespace hostsim::script
