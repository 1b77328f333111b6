// Every way the host writes and reads a text in double quotes, one dialect to each file or line
// it quotes for. The dialects differ on purpose and their bytes are fixed: a config.cfg, a
// trace or a script written before reads and writes the same.
//
//              writes escaped        reads as an escape      any other backslash
//   config     \" \\ \n \r           \" \\ \n \r             a fault
//   trace      \" \\ \n \r \t        (never read)
//   script     \" \\                 \" \\                   a fault
//   console    (never written)       \" \\                   kept as typed
//
// config.cfg writes its names bare, so `config::checkName` says which names it can hold.
// Besides the dialects, `shown` gives any text a message echoes back (a config.cfg line, a script
// word, a command-line word) in one safe, short form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostsim::quoting {

// Why a quoted text could not be read.
enum class Fault : std::uint8_t {
  None,
  // The text ends before its closing quote.
  Unclosed,
  // The text ends just after a backslash.
  LoneBackslash,
  // A backslash before a character the dialect does not escape; `Reading::escaped` holds it.
  UnknownEscape,
};

// A quoted text read off a longer one.
struct Reading {
  // Without its quotes, escapes undone.
  std::string text;
  // Just past the closing quote; where the fault is, when there is one.
  std::size_t end = 0;
  Fault fault = Fault::None;
  char escaped = 0;
};

// config.cfg's values, `NAME "VALUE"`: a line break in a value would tear its line, so \n and
// \r are escaped besides the quote and the backslash.
namespace config {
void append(std::string &out, std::string_view text);
// `quoted` starts at the opening quote.
Reading read(std::string_view quoted);

// What keeps a variable's name out of config.cfg. A name is written bare before its value and
// read back up to the first blank or quote, so neither may be in it, nor a line break; the rest
// is held to what the game's own names use, printable ASCII, since a backslash starts an escape
// everywhere else in the file and a control or invisible character would not show in it.
enum class NameFault : std::uint8_t {
  None,
  Empty,
  // A space or a tab.
  Blank,
  Quote,
  Backslash,
  // A byte below 0x20 other than a blank, or 0x7f: a line break among them.
  Control,
  // A byte of 0x80 or above.
  NotAscii,
};
struct NameCheck {
  NameFault fault = NameFault::None;
  // The byte the fault is at.
  std::size_t at = 0;
};
NameCheck checkName(std::string_view name);
// The fault as a message names it ("a blank").
std::string_view describe(NameFault fault);
} // namespace config

// The trace's texts: one line per call, with a tab shown as \t so that a trace reads the same in
// any viewer.
namespace trace {
void append(std::string &out, std::string_view text);
} // namespace trace

// A session script's TEXT, and a message's text as a script would write it, so that it can be
// pasted back into one: only the quote and the backslash are escaped.
namespace script {
std::string quote(std::string_view text);
// `quoted` starts at the opening quote.
Reading read(std::string_view quoted);
} // namespace script

// A quoted word typed at the host's console: \" and \\ are escapes, and any other backslash is
// kept, so that a path typed with backslashes arrives as typed.
namespace console {
// `quoted` starts at the opening quote; the only fault is `Unclosed`.
Reading read(std::string_view quoted);
} // namespace console

// A text as a message shows it: control bytes and bytes that are not UTF-8 escaped as \xNN, so
// that junk in a file or a line cannot drive the terminal, and cut after `limit` bytes with the
// whole length given, so that a huge word gives a short message. The characters that reorder or
// hide text without showing (the bidirectional controls, the byte-order mark) are escaped byte
// by byte too, so a message reads in the order its bytes come. Not a dialect: nothing reads it
// back.
std::string shown(std::string_view text, std::size_t limit = 60);

} // namespace hostsim::quoting
