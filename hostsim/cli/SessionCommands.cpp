// The table of session commands and the rules of their arguments.
#include "SessionCommands.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "hostsim/GameEvents.h"

namespace hostsim::script {

namespace {

using Kind = ArgumentKind;

// At most eight significant digits with trailing zeros dropped, so 0.5 stays "0.5" and the largest
// float prints as 3.4028235e+38. The script reader's limitText uses the same format, so help and
// refusals show a limit alike.
std::string shortest(double value) {
  std::array<char, 32> text{};
  const int length = std::snprintf(text.data(), text.size(), "%.8g", value);
  // snprintf gives a negative length on failure, which becomes an empty text here. The 32
  // characters hold the longest %.8g result, so the length never passes the array's end.
  return {text.data(), static_cast<std::size_t>(length > 0 ? length : 0)};
}

// How a `kph` speed becomes a velocity, in the words of help, with the factor the game's
// vocabulary holds.
std::string kphFormula() {
  return "X = V / " + shortest(KphPerUnitPerSecond);
}

// Made on first use: the kph entry's help names the conversion factor, which the game's vocabulary
// holds as a number, not as a text.
const std::array<CommandEntry, 19> &commands() {
  // Must stay a static declared ahead of the table: the kph entry keeps only a string_view of this
  // text, so the string has to be built first and live as long as the table does.
  static const std::string kphHelp =
      "the ball moves along X at V km/h (" + kphFormula() + ", nearest float)";
  // A Choice name lists the word that sets `Command::on` to true first, so "on|off" and "off|on"
  // mean opposite things. File, Text and Line take the rest of the line and end the reader's loop,
  // so they can only be an entry's last argument. Keep the array's size equal to the number of
  // entries: a larger one still compiles and adds entries with empty words.
  static const std::array<CommandEntry, 19> table{{
      {CommandKind::Load,
       "load",
       {},
       "load the module, create the plug-in, fill its handles, call onLoad"},
      {CommandKind::Unload,
       "unload",
       {},
       "onUnload, drop its registrations, release it, deleteMe, unload the module"},
      {CommandKind::Play,
       "play",
       {{{Kind::Seconds, "S"}}},
       "S seconds of game: input 120 and frames 60 times a second while a game is on"},
      {CommandKind::Idle,
       "idle",
       {{{Kind::Seconds, "S"}}},
       "S seconds with no game events and no frames"},
      {CommandKind::Tick, "tick", {}, "one vehicle-input event"},
      {CommandKind::Frame, "frame", {}, "one frame on the canvas"},
      {CommandKind::Goal, "goal", {}, "the goal-scored event"},
      {CommandKind::Game,
       "game",
       {{{Kind::Choice, "on|off"}}},
       "whether a game is in progress (start: off)"},
      {CommandKind::Server,
       "server",
       {{{Kind::Choice, "valid|none"}}},
       "whether the current game state is valid (start: valid)"},
      {CommandKind::Ball,
       "ball",
       {{{Kind::Component, "X"}, {Kind::Component, "Y"}, {Kind::Component, "Z"}}},
       "the ball's velocity in game units per second (start: 0 0 0)"},
      {CommandKind::BallNone, "ball none", {}, "no ball"},
      {CommandKind::Kph, "kph", {{{Kind::Speed, "V"}}}, kphHelp},
      {CommandKind::Console,
       "console",
       {{{Kind::Line, "LINE"}}},
       "LINE at the host console: a command, NAME VALUE, NAME (shows it), writeconfig"},
      {CommandKind::Canvas,
       "canvas",
       {{{Kind::CanvasSize, "WxH"}}},
       "the canvas size in pixels, each side from 0 to 16384"},
      {CommandKind::Snapshot,
       "snapshot",
       {{{Kind::File, "FILE"}}},
       "one frame into the PNG FILE, a path inside the data folder (needs cairo)"},
      {CommandKind::FaultCvar,
       "fault cvar",
       {{{Kind::Name, "NAME"}}},
       "the next registration of NAME gives a variable whose IsNull is true"},
      {CommandKind::ExpectLog,
       "expect log",
       {{{Kind::Text, "TEXT"}}},
       "a log line equal to TEXT comes after the one the last expect log matched"},
      {CommandKind::ExpectCvar,
       "expect cvar",
       {{{Kind::Name, "NAME"}, {Kind::Text, "TEXT"}}},
       "the variable's current value is TEXT"},
      {CommandKind::ExpectSaved,
       "expect saved",
       {{{Kind::Name, "NAME"}, {Kind::Text, "TEXT"}}},
       "config.cfg holds TEXT for NAME"},
  }};
  return table;
}

} // namespace

// An entry has three argument slots, and the ones it leaves out stay None and are skipped: "tick"
// gives just "tick", while "ball" gives "ball X Y Z". Refusals quote this text as the usage.
std::string CommandEntry::synopsis() const {
  std::string text(words);
  for (const Argument &argument : arguments) {
    if (argument.kind != ArgumentKind::None) {
      text.push_back(' ');
      text.append(argument.name);
    }
  }
  return text;
}

// The span looks into a static table, so callers may keep it, and pointers to its entries, until
// the program ends.
std::span<const CommandEntry> sessionCommands() {
  return commands();
}

// Given as a double so that largestSpeed can multiply it without the product being held to the
// float range.
double largestComponent() {
  return static_cast<double>(std::numeric_limits<float>::max());
}

// The formula of kphFormula turned round: X = V / factor reaches the largest float when V is that
// float times the factor.
double largestSpeed() {
  return largestComponent() * KphPerUnitPerSecond;
}

// The numbers come from the constants and functions the script reader checks against, so a changed
// limit shows up here by itself. The sentence on FILE is plain text and has to be kept in step
// with readFile by hand.
std::vector<std::string> argumentRules() {
  return {
      "S is seconds from 0 to " + shortest(MaxSeconds) + ".",
      "X, Y and Z are any number whose nearest float is finite: from -" +
          shortest(largestComponent()) + " to " + shortest(largestComponent()) +
          ", or nan, inf (+inf) or -inf, which a game can hand a plug-in too.",
      "V is any number whose " + kphFormula() + " is one: from -" + shortest(largestSpeed()) +
          " to " + shortest(largestSpeed()) + ".",
      "WxH is two whole numbers from 0 to " + std::to_string(MaxCanvasSide) + ".",
      std::string("FILE is a path ending in .png inside the data folder: not absolute, not ") +
          "leading out of it, through a link either, and none of the host's own files.",
  };
}

} // namespace hostsim::script
