// The session commands, one entry each: the words that name it, its arguments with their
// limits, and its one line of help. The script reader reads by this table, `hostsim --help`
// prints it and the README's command table is checked against it, so the three cannot drift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SessionScript.h"

namespace hostsim::script {

enum class ArgumentKind : std::uint8_t {
  None,
  // Seconds from 0 to MaxSeconds.
  Seconds,
  // A ball velocity component: any number whose nearest float is finite.
  Component,
  // A speed in KPH whose velocity V / KphPerUnitPerSecond has a finite nearest float.
  Speed,
  // One word.
  Name,
  // One of the two words of the argument's name, "yes|no": `Command::on` is the first.
  Choice,
  // WIDTHxHEIGHT, each side from 0 to MaxCanvasSide.
  CanvasSize,
  // A file inside the data folder, written as a TEXT.
  File,
  // The rest of the line, or a quoted text.
  Text,
  // The rest of the line as written, quotes and all.
  Line,
};

struct Argument {
  ArgumentKind kind = ArgumentKind::None;
  // As the synopsis shows it.
  std::string_view name;
};

struct CommandEntry {
  CommandKind kind;
  // The words that name the command ("expect log").
  std::string_view words;
  std::array<Argument, 3> arguments;
  std::string_view help;

  // The words and the argument names ("expect cvar NAME TEXT").
  [[nodiscard]] std::string synopsis() const;
};

// Every command, in the order help lists them.
std::span<const CommandEntry> sessionCommands();

// What the arguments take, one sentence a line, for help and the README.
std::vector<std::string> argumentRules();

// The largest magnitude a ball velocity component and a `kph` speed take.
double largestComponent();
double largestSpeed();

} // namespace hostsim::script
