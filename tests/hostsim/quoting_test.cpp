// The host's quoting dialects, one table each: the bytes each writes, what each reads back, and
// the cases where they part (a line break, a tab, a backslash before another letter).
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "Quoting.h"

namespace {

using hostsim::quoting::Fault;
using hostsim::quoting::Reading;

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

} // namespace
