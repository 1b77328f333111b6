// The host's quoting dialects, one table each: the bytes each writes, what each reads back, and
// the cases where they part (a line break, a tab, a backslash before another letter); the names
// config.cfg holds bare; and a text as a message shows it.
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "Quoting.h"

namespace {

using hostsim::quoting::Fault;
using hostsim::quoting::Reading;
using hostsim::quoting::config::NameFault;

// A text and its bytes as a dialect writes it.
struct Written {
  std::string text;
  std::string quoted;
};

// Quoted bytes and what a dialect reads off them.
struct Read {
  std::string quoted;
  Fault fault;
  std::string text; // when there is no fault
  std::size_t end;  // past the closing quote, or where the fault is
  char escaped = 0; // an unknown escape's character
};

void expectReading(const Reading &reading, const Read &c) {
  SCOPED_TRACE("reading " + c.quoted);
  EXPECT_EQ(reading.fault, c.fault);
  EXPECT_EQ(reading.end, c.end);
  if (c.fault == Fault::None) {
    EXPECT_EQ(reading.text, c.text);
  }
  if (c.fault == Fault::UnknownEscape) {
    EXPECT_EQ(reading.escaped, c.escaped);
  }
}

std::string configQuoted(std::string_view text) {
  std::string out;
  hostsim::quoting::config::append(out, text);
  return out;
}

std::string traceQuoted(std::string_view text) {
  std::string out = "prefix ";
  hostsim::quoting::trace::append(out, text);
  return out.substr(7);
}

TEST(Quoting, ConfigEscapesLineBreaksAndReadsBackWhatItWrote) {
  const std::vector<Written> written = {
      {"", R"("")"},
      {"plain words", R"("plain words")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\saves\\", R"("C:\\saves\\")"},
      {"two\nlines\r", R"("two\nlines\r")"},
      // A tab does not tear a line: it is written as it is.
      {"a\tb", "\"a\tb\""},
      {"\\n is not a line break", R"("\\n is not a line break")"},
      {"\xC3\xA9t\xC3\xA9 \x01", "\"\xC3\xA9t\xC3\xA9 \x01\""},
  };
  for (const auto &c : written) {
    SCOPED_TRACE("text " + c.text);
    EXPECT_EQ(configQuoted(c.text), c.quoted);
    const Reading back = hostsim::quoting::config::read(c.quoted);
    EXPECT_EQ(back.fault, Fault::None);
    EXPECT_EQ(back.text, c.text);
    EXPECT_EQ(back.end, c.quoted.size());
  }
  const std::vector<Read> read = {
      {R"("value" tail)", Fault::None, "value", 7},
      {R"("open)", Fault::Unclosed, "", 5},
      {R"("ends in \)", Fault::LoneBackslash, "", 10},
      // The trace's tab escape is no escape of config.cfg.
      {R"("a\tb")", Fault::UnknownEscape, "", 3, 't'},
      {R"("a\x41")", Fault::UnknownEscape, "", 3, 'x'},
      {R"("\"")", Fault::None, "\"", 4},
  };
  for (const auto &c : read) {
    expectReading(hostsim::quoting::config::read(c.quoted), c);
  }
}

TEST(Quoting, TraceEscapesLineBreaksAndTabsAndAppendsToTheLine) {
  const std::vector<Written> written = {
      {"", R"("")"},
      {"1", R"("1")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"two\nlines\r", R"("two\nlines\r")"},
      {"a\tb", R"("a\tb")"},
      // Other control bytes pass as they are; the trace is one line per call all the same.
      {"\x01\x7F", "\"\x01\x7F\""},
  };
  for (const auto &c : written) {
    SCOPED_TRACE("text " + c.text);
    EXPECT_EQ(traceQuoted(c.text), c.quoted);
  }
}

TEST(Quoting, ScriptEscapesOnlyTheQuoteAndTheBackslashAndRefusesAnyOtherEscape) {
  const std::vector<Written> written = {
      {"", R"("")"},
      {"Velorim fully initialized!", R"("Velorim fully initialized!")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\saves\\", R"("C:\\saves\\")"},
      // A message's line break and tab are written as they are.
      {"a\tb\nc", "\"a\tb\nc\""},
  };
  for (const auto &c : written) {
    SCOPED_TRACE("text " + c.text);
    EXPECT_EQ(hostsim::quoting::script::quote(c.text), c.quoted);
    const Reading back = hostsim::quoting::script::read(c.quoted);
    EXPECT_EQ(back.fault, Fault::None);
    EXPECT_EQ(back.text, c.text);
    EXPECT_EQ(back.end, c.quoted.size());
  }
  const std::vector<Read> read = {
      {R"("text"after)", Fault::None, "text", 6},
      {R"("open)", Fault::Unclosed, "", 5},
      {R"("ends in \)", Fault::LoneBackslash, "", 10},
      // config.cfg's line-break escape is no escape of a script.
      {R"("a\nb")", Fault::UnknownEscape, "", 3, 'n'},
      {R"("\\\"")", Fault::None, "\\\"", 6},
  };
  for (const auto &c : read) {
    expectReading(hostsim::quoting::script::read(c.quoted), c);
  }
}

TEST(Quoting, ConsoleKeepsABackslashBeforeAnyOtherCharacter) {
  const std::vector<Read> read = {
      {R"("two words")", Fault::None, "two words", 11},
      {R"("say \"hi\"")", Fault::None, "say \"hi\"", 12},
      {R"("a\\b")", Fault::None, "a\\b", 6},
      // A path typed with backslashes arrives as typed, and \n is no line break.
      {R"("C:\saves\n")", Fault::None, "C:\\saves\\n", 12},
      {R"("word"rest)", Fault::None, "word", 6},
      {R"("")", Fault::None, "", 2},
      {R"("open)", Fault::Unclosed, "", 5},
      // A backslash at the end escapes nothing: the quote is still open.
      {R"("ends in \)", Fault::Unclosed, "", 10},
      {R"("ends in \")", Fault::Unclosed, "", 11},
  };
  for (const auto &c : read) {
    expectReading(hostsim::quoting::console::read(c.quoted), c);
  }
}

struct NameCase {
  std::string name;
  NameFault fault;
  std::size_t at = 0;
};

TEST(Quoting, ConfigHoldsNamesOfPrintableAsciiWithoutABlankAQuoteOrABackslash) {
  const std::vector<NameCase> cases = {
      // The game's own names and this build's plug-ins'.
      {"velorim_speeds", NameFault::None},
      {"cl_goalreplay_pov", NameFault::None},
      {"sv_soccar_gamespeed", NameFault::None},
      {"shotclock_seconds", NameFault::None},
      {"a", NameFault::None},
      {"Mixed.Case-name:2#x/y", NameFault::None},
      {"~!$%&'()*+,;<=>?@[]^`{|}", NameFault::None},
      // What the reader cannot give back: it ends a name at a blank or a quote and a line at a
      // line break.
      {"", NameFault::Empty},
      {"goal tally", NameFault::Blank, 4},
      {" lead", NameFault::Blank, 0},
      {"trail ", NameFault::Blank, 5},
      {"tab\tbed", NameFault::Blank, 3},
      {"say\"hi", NameFault::Quote, 3},
      {"two\nlines", NameFault::Control, 3},
      {"cr\r", NameFault::Control, 2},
      // What it would give back but no game name uses.
      {"C:\\saves", NameFault::Backslash, 2},
      {std::string("nul\0x", 5), NameFault::Control, 3},
      {"\x1b[31mred", NameFault::Control, 0},
      {"del\x7f", NameFault::Control, 3},
      {"caf\xC3\xA9", NameFault::NotAscii, 3},
      {"\xEF\xBB\xBFname", NameFault::NotAscii, 0},
      {"\xE2\x80\xAEsdeeps", NameFault::NotAscii, 0},
      {"bad\xFF", NameFault::NotAscii, 3},
      // The first fault is the one named.
      {"a\\b c", NameFault::Backslash, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("name " + hostsim::quoting::shown(c.name));
    const auto check = hostsim::quoting::config::checkName(c.name);
    EXPECT_EQ(check.fault, c.fault);
    if (c.fault != NameFault::None) {
      EXPECT_EQ(check.at, c.at);
    }
  }
}

struct Shown {
  std::string text;
  std::string shown;
};

TEST(Quoting, ShownEscapesControlsAndCharactersThatReorderOrHideText) {
  const std::vector<Shown> cases = {
      {"plain words", "plain words"},
      {"\x1b[2Jred\x07", "\\x1b[2Jred\\x07"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      // Not UTF-8: a lone continuation, a cut sequence, an overlong form, a surrogate.
      {"\x80 \xE2\x80", "\\x80 \\xe2\\x80"},
      {"\xC0\xAF \xED\xA0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
      // C1 controls.
      {"\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},
      // The bidirectional controls, each byte escaped as a control's is.
      {"abc\xE2\x80\xAE"
       "fed",
       "abc\\xe2\\x80\\xaefed"},
      {"\xE2\x80\x8E\xE2\x80\x8F", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
       "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
      {"\xD8\x9C", "\\xd8\\x9c"},
      // A byte-order mark, at the start and within.
      {"\xEF\xBB\xBFname", "\\xef\\xbb\\xbfname"},
      {"na\xEF\xBB\xBFme", "na\\xef\\xbb\\xbfme"},
      // Their neighbours are characters that show, and pass: a hyphen, a narrow no-break space,
      // a superscript zero, an Arabic semicolon, an Arabic ligature.
      {"\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xB0\xD8\x9B\xEF\xBB\xBE",
       "\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xB0\xD8\x9B\xEF\xBB\xBE"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("expected " + c.shown);
    EXPECT_EQ(hostsim::quoting::shown(c.text), c.shown);
  }
}

TEST(Quoting, ShownCutsALongTextAndGivesItsLength) {
  EXPECT_EQ(hostsim::quoting::shown(std::string(100, 'x'), 10), "xxxxxxxxxx... (100 bytes)");
  // A control escaped whole however near the cut it falls.
  EXPECT_EQ(hostsim::quoting::shown("123456789\xE2\x80\xAEz", 10),
            "123456789\\xe2\\x80\\xae... (13 bytes)");
}

} // namespace
