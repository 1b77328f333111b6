// The saved texts of the flags and counts: the number rule, the writers and the readers with
// the log lines they leave.
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Velorim/SavedState.h"
#include "support/PluginFixture.h"

namespace velorim::testing {
namespace {

// Shared by the cases whose first field is stored and whose second is refused. Fields are numbered
// from 1 in the log, so "5,,7" stores 5 and names field 2.
constexpr const char *RejectedField2 =
    "Could not read tile count field 2 from cvar; kept the counts from there on.";
constexpr const char *RejectedField1 =
    "Could not read tile count field 1 from cvar; kept the counts from there on.";

// ---- The number rule for reading one field

struct FieldCase {
  std::string field;
  // Empty when the field is refused, which keeps a refusal apart from a field that reads as 0,
  // such as "0x1F".
  std::optional<std::int32_t> value;
};

// The rows pin one rule: leading white space is skipped, one sign may follow, then digits are
// taken up to the first other character, and the rest is ignored. "7e3" therefore gives 7, and
// "0x1F" gives 0 because reading stops at the x. "+ 5" and "--5" are refused since no digit
// directly follows the sign. Leading zeros don't count towards overflow: 32 characters ending in
// 42 still read as 42.
TEST(ReadCount, ReadsEveryFieldFormAndRejectsWhatHasNoDigitsOrDoesNotFit) {
  const std::vector<FieldCase> cases = {
      {" 7", 7},
      {"\t\n\v\f\r 7", 7},
      {"+7", 7},
      {"007", 7},
      {"7 ", 7},
      {"7x", 7},
      {"7.9", 7},
      {"7e3", 7},
      {"0x1F", 0},
      {"-4", -4},
      {"-0", 0},
      {"0", 0},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"+2147483647", std::numeric_limits<std::int32_t>::max()},
      {"  -2147483648abc", std::numeric_limits<std::int32_t>::min()},
      {"00000000000000000000000000000042", 42},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      // One digit past either limit, where an accumulator that stops growing at 2^31 would
      // still hold a value in range.
      {"-21474836480", std::nullopt},
      {"-21474836481", std::nullopt},
      {"-21474836479", std::nullopt},
      {"-214748364800", std::nullopt},
      {"21474836470", std::nullopt},
      {"21474836471", std::nullopt},
      {"21474836480", std::nullopt},
      {"+21474836470", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+ 5", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {"x7", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("field \"" + c.field + "\"");
    // Compares two optionals, so a row expecting a refusal fails on a returned number, even 0.
    EXPECT_EQ(saved::readCount(c.field), c.value);
  }
}

TEST(ReadCount, RejectsAVeryLongRunOfDigitsWithoutOverflowing) {
  // Long enough that any accumulator without a stop wraps around many times; some wrapped
  // values land back inside the 32-bit range.
  for (const char digit : {'1', '4', '9'}) {
    const std::string field(5000, digit);
    SCOPED_TRACE(std::string("5000 times ") + digit);
    EXPECT_EQ(saved::readCount(field), std::nullopt);
    // The minus sign is tried as well because the lower limit lies one further from zero than the
    // upper, so the two signs meet different bounds.
    EXPECT_EQ(saved::readCount("-" + field), std::nullopt);
  }
  // 2^64 + 7 wraps a 64-bit accumulator to 7.
  EXPECT_EQ(saved::readCount("18446744073709551623"), std::nullopt);
}

// ---- The texts through the plug-in, log lines included

class SavedTexts : public PluginTest {
protected:
  // Loading comes first because it sizes the counts and flags that the tests index directly. The
  // log position is taken after it, so lines written while loading don't show up in newLog().
  void SetUp() override {
    load();
    logStart = host.consoleLog().size();
  }

  // Every count set to a value no decoder would write by chance.
  void markCounts() {
    for (std::size_t i = 0; i < Tiles; ++i) {
      // Gives 1000 for tile 0 up to 1150 for tile 150. Each entry differs from its neighbours, so
      // a value stored in the wrong place shows as well as one overwritten by mistake.
      probe.tileCounts()[i] = static_cast<std::int32_t>(1000 + i);
    }
  }
  // Must use the same formula as markCounts(), since the decoding test takes these values as the
  // expected content of entries the text didn't reach.
  [[nodiscard]] static std::vector<std::int32_t> markedCounts() {
    std::vector<std::int32_t> counts(Tiles);
    for (std::size_t i = 0; i < Tiles; ++i) {
      counts[i] = static_cast<std::int32_t>(1000 + i);
    }
    return counts;
  }

  // Covers everything logged since SetUp. Tests that loop over cases use logSince() with a
  // position taken inside the loop instead, as this one would pile up the lines of earlier rounds.
  [[nodiscard]] std::vector<std::string> newLog() const { return logSince(logStart); }

  std::size_t logStart = 0;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text.append(piece);
  }
  return text;
}

// One saved text with the counts and the single log line that reading it must leave.
struct CountsTextCase {
  const char *name;
  std::string text;
  // Entries 0.. of the counts after reading; the rest keep their marked values.
  std::vector<std::int32_t> stored;
  std::string logLine;
};

std::vector<CountsTextCase> countsTextCases() {
  std::vector<std::int32_t> first151(Tiles);
  std::string text151;
  for (std::size_t i = 0; i < Tiles; ++i) {
    // Runs from -200 for tile 0 to 250 for tile 150, so both signs occur. The cast comes before
    // the arithmetic because an unsigned index would wrap below zero.
    first151[i] = static_cast<std::int32_t>(i) * 3 - 200;
    // The comma after the last count means that whatever a case appends begins field 152.
    text151 += std::to_string(first151[i]) + ",";
  }
  // A refused field ends the reading: in "5,,7" only the 5 is stored, and the 7 doesn't land in
  // entry 1 or 2. A comma at the very end opens no further field, so "1,2,3," still reports three,
  // whereas "," has an empty first field and is refused. An empty text counts as zero fields, not
  // as a refusal. After 151 counts the remainder has no effect, so even a trailing "x" gives the
  // ordinary success line.
  return {
      {"three fields without a trailing comma",
       "1,2,3",
       {1, 2, 3},
       "Loaded 3 tile counts from cvar!"},
      {"three fields with a trailing comma",
       "1,2,3,",
       {1, 2, 3},
       "Loaded 3 tile counts from cvar!"},
      {"an empty middle field", "5,,7", {5}, RejectedField2},
      {"a leading comma", ",5,6", {}, RejectedField1},
      {"a lone comma", ",", {}, RejectedField1},
      {"an empty text", "", {}, "Loaded 0 tile counts from cvar!"},
      {"both 32-bit limits",
       "2147483647,-2147483648,",
       {2147483647, -2147483647 - 1},
       "Loaded 2 tile counts from cvar!"},
      {"one past the upper limit", "1,2147483648,3", {1}, RejectedField2},
      {"one past the lower limit", "-2147483649,1", {}, RejectedField1},
      {"a field of letters", "4,abc,6", {4}, RejectedField2},
      {"fields with the tolerated extras",
       " 7,+7,007,7 ,7x,7.9,7e3,0x1F,-4",
       {7, 7, 7, 7, 7, 7, 7, 0, -4},
       "Loaded 9 tile counts from cvar!"},
      {"a 152nd field that is no number", text151 + "x", first151,
       "Loaded 151 tile counts from cvar!"},
      {"a 152nd and 153rd field", text151 + "1,,", first151, "Loaded 151 tile counts from cvar!"},
      {"160 fields", text151 + repeated("9,", 9), first151, "Loaded 151 tile counts from cvar!"},
  };
}

TEST_F(SavedTexts, DecodingCountsStoresTheFieldsReadAndKeepsTheRest) {
  for (const auto &c : countsTextCases()) {
    SCOPED_TRACE(c.name);
    // Marked anew for every case, since the case before has overwritten some entries.
    markCounts();
    const std::size_t before = host.consoleLog().size();
    plugin->decodeTileCounts(c.text);

    std::vector<std::int32_t> expected = markedCounts();
    // Lays the stored fields over the marks. For "4,abc,6" the expectation is 4, 1001, 1002 and so
    // on. The target has 151 entries and no case stores more, so the copy stays in bounds.
    std::copy(c.stored.begin(), c.stored.end(), expected.begin());
    EXPECT_EQ(probe.tileCounts(), expected);
    // Comparing with a one-element vector demands exactly one new line, so an additional message
    // fails the case too.
    EXPECT_EQ(logSince(before), std::vector<std::string>{c.logLine});
  }
}

TEST_F(SavedTexts, CountsWithNegativesSurviveTheRoundTrip) {
  for (std::size_t i = 0; i < Tiles; ++i) {
    // Cycles through -3 to 3. The remainder is cast before 3 is taken away, so the negative values
    // don't wrap.
    probe.tileCounts()[i] = static_cast<std::int32_t>(i % 7) - 3;
  }
  // The last two tiles replace their cycle values with the 32-bit limits, the longest texts a
  // count can have at either sign.
  probe.tileCounts()[149] = std::numeric_limits<std::int32_t>::min();
  probe.tileCounts()[150] = std::numeric_limits<std::int32_t>::max();
  // A copy, not a reference: markCounts() below overwrites the live counts.
  const std::vector<std::int32_t> written = probe.tileCounts();
  const std::string text = plugin->encodeTileCounts();
  ASSERT_EQ(text.substr(0, 9), "-3,-2,-1,");

  // Wipes out the originals, so the final comparison passes only if decoding really stored all 151
  // values.
  markCounts();
  plugin->decodeTileCounts(text);
  EXPECT_EQ(probe.tileCounts(), written);
  // The log is read from SetUp onwards, so this also requires that encoding wrote no line of its
  // own.
  EXPECT_EQ(newLog(), std::vector<std::string>{"Loaded 151 tile counts from cvar!"});
}

TEST_F(SavedTexts, CountsAreWrittenAsPlainDecimalsEachFollowedByAComma) {
  EXPECT_EQ(plugin->encodeTileCounts(), repeated("0,", Tiles));
  // 151 tiles at two characters each, a digit and its comma.
  EXPECT_EQ(plugin->encodeTileCounts().size(), 302U);

  probe.tileCounts()[0] = 2;
  probe.tileCounts()[3] = 11;
  probe.tileCounts()[7] = 1;
  const std::string example = plugin->encodeTileCounts();
  // Eight fields are spelled out and 143 zeros follow, 151 in all. The size grows from 302 to 303
  // because only the 11 takes a second digit.
  EXPECT_EQ(example, "2,0,0,11,0,0,0,1," + repeated("0,", 143));
  EXPECT_EQ(example.size(), 303U);

  probe.tileCounts()[0] = -3;
  EXPECT_EQ(plugin->encodeTileCounts().substr(0, 3), "-3,");

  // One-digit counts in every position of a run, and one in the last tile.
  for (std::size_t i = 0; i < 9; ++i) {
    // Overwrites tiles 0 to 8, which also removes the -3, 11 and 1 left from the steps above.
    probe.tileCounts()[i] = static_cast<std::int32_t>(i + 1);
  }
  probe.tileCounts()[150] = 9;
  // 9 fields, 141 zeros and the last tile make 151.
  EXPECT_EQ(plugin->encodeTileCounts(), "1,2,3,4,5,6,7,8,9," + repeated("0,", 141) + "9,");
}

TEST_F(SavedTexts, EachCountIsWrittenAsItsPlainDecimalAndReadBackAsItself) {
  struct CountText {
    std::int32_t count;
    const char *text;
  };
  // The writer spells small counts by a shortcut: the rows around its edge matter most.
  const CountText cases[] = {
      {0, "0"},
      {1, "1"},
      {9, "9"},
      {10, "10"},
      {11, "11"},
      {99, "99"},
      {100, "100"},
      {-1, "-1"},
      {-10, "-10"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  // An inner tile, with 5 zeros before and 145 after it, so a count whose text has the wrong
  // length also shifts what follows.
  constexpr std::size_t Tile = 5;
  for (const CountText &c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    // Resets all tiles, because the previous round left its own count behind.
    probe.tileCounts().assign(Tiles, 0);
    probe.tileCounts()[Tile] = c.count;
    const std::string text = plugin->encodeTileCounts();
    EXPECT_EQ(text, repeated("0,", Tile) + c.text + "," + repeated("0,", Tiles - Tile - 1));

    // Without the marks, the zeros expected around the tile could be leftovers instead of values
    // read from the text.
    markCounts();
    plugin->decodeTileCounts(text);
    std::vector<std::int32_t> expected(Tiles, 0);
    expected[Tile] = c.count;
    EXPECT_EQ(probe.tileCounts(), expected);
  }
}

TEST_F(SavedTexts, FlagsAreWrittenOneCharacterPerTile) {
  EXPECT_EQ(plugin->encodeUnlockedSpeeds(), std::string(Tiles, '0'));

  probe.unlockedSpeeds()[0] = true;
  probe.unlockedSpeeds()[3] = true;
  probe.unlockedSpeeds()[7] = true;
  probe.unlockedSpeeds()[150] = true;
  const std::string text = plugin->encodeUnlockedSpeeds();
  // Tiles 0, 3 and 7 give the first eight characters, 142 zeros cover tiles 8 to 149, and the
  // final 1 is tile 150.
  EXPECT_EQ(text, "10010001" + std::string(142, '0') + "1");
  EXPECT_EQ(text.size(), Tiles);
}

TEST_F(SavedTexts, FlagsSurviveTheRoundTrip) {
  for (std::size_t i = 0; i < Tiles; ++i) {
    // Sets tiles 1, 4, 7 up to 148, which is 50 flags, the number the log line must report.
    probe.unlockedSpeeds()[i] = i % 3 == 1;
  }
  const std::vector<bool> written = probe.unlockedSpeeds();
  const std::string text = plugin->encodeUnlockedSpeeds();
  // Clears the flags first, so a decoder that did nothing would fail.
  probe.unlockedSpeeds().assign(Tiles, false);
  plugin->decodeUnlockedSpeeds(text);
  EXPECT_EQ(probe.unlockedSpeeds(), written);
  EXPECT_EQ(newLog(), std::vector<std::string>{
                          "Found 50 speeds already unlocked from cvar! (string length=151)"});
}

struct FlagsTextCase {
  const char *name;
  std::string text;
  // Flags set before reading, and the flags set after it.
  std::vector<std::size_t> setBefore;
  std::vector<std::size_t> setAfter;
  std::string logLine;
};

// Used as a starting state in which every flag is set, so that an all-zero text has to clear each
// one.
std::vector<std::size_t> everyTile() {
  std::vector<std::size_t> tiles(Tiles);
  for (std::size_t i = 0; i < Tiles; ++i) {
    tiles[i] = i;
  }
  return tiles;
}

// Characters set or clear the flags they reach, and flags past the end of a short text stay. With
// 1, 5 and 150 set, "101" sets 0, clears 1, sets 2 and leaves 5 and 150. The log then counts all
// four set flags, not just the two read. Characters beyond the 151st set nothing, yet the logged
// length is that of the whole text, 200. In the last case the ones begin at position 150, so
// exactly one of the 50 counts.
std::vector<FlagsTextCase> flagsTextCases() {
  return {
      {"all locked",
       std::string(Tiles, '0'),
       everyTile(),
       {},
       "Found 0 speeds already unlocked from cvar! (string length=151)"},
      {"a short text",
       "101",
       {1, 5, 150},
       {0, 2, 5, 150},
       "Found 4 speeds already unlocked from cvar! (string length=3)"},
      {"an empty text",
       "",
       {4, 9},
       {4, 9},
       "Found 2 speeds already unlocked from cvar! (string length=0)"},
      {"200 characters",
       std::string(Tiles, '0') + std::string(49, '1'),
       {0, 150},
       {},
       "Found 0 speeds already unlocked from cvar! (string length=200)"},
      {"200 characters with the last tile set",
       std::string(150, '0') + std::string(50, '1'),
       {},
       {150},
       "Found 1 speeds already unlocked from cvar! (string length=200)"},
  };
}

TEST_F(SavedTexts, DecodingFlagsReadsTheTextsLengthAndCountsEverySetFlag) {
  for (const auto &c : flagsTextCases()) {
    SCOPED_TRACE(c.name);
    std::vector<bool> before(Tiles, false);
    for (const std::size_t tile : c.setBefore) {
      before[tile] = true;
    }
    // Replaces the whole vector, so nothing from the previous case survives.
    probe.unlockedSpeeds() = before;
    const std::size_t logFrom = host.consoleLog().size();
    plugin->decodeUnlockedSpeeds(c.text);

    std::vector<bool> expected(Tiles, false);
    for (const std::size_t tile : c.setAfter) {
      expected[tile] = true;
    }
    EXPECT_EQ(probe.unlockedSpeeds(), expected);
    EXPECT_EQ(logSince(logFrom), std::vector<std::string>{c.logLine});
  }
}

TEST_F(SavedTexts, OnlyTheCharacterOneSetsAFlag) {
  for (const char c : {'x', '0', ' ', '2', '\0', 'I', '-'}) {
    // Names the character by its number, because the zero character and the space would be
    // unreadable in a failure message.
    SCOPED_TRACE(std::string("character code ") + std::to_string(static_cast<int>(c)));
    // Starts with every flag set, so the first one must be actively cleared rather than merely
    // left alone.
    probe.unlockedSpeeds().assign(Tiles, true);
    // The count-and-character constructor keeps a zero character as real content, where a C string
    // would end at it. The "1" behind it shows that reading goes on after a character that clears
    // its flag.
    plugin->decodeUnlockedSpeeds(std::string(1, c) + "1");
    EXPECT_FALSE(probe.unlockedSpeeds()[0]);
    EXPECT_TRUE(probe.unlockedSpeeds()[1]);
  }
}

} // namespace
} // namespace velorim::testing
