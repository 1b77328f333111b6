// The saved texts of the unlocked flags and hit counts, written and read back.
#include "SavedState.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "LogChannel.h"
#include "Velorim.h"

namespace velorim::saved {

std::string encodeFlags(const std::vector<bool> &flags) {
  // Written into a buffer on the stack, a block at a time, and appended once per block. Stored
  // straight into the text, every character made the compiler read the flags' storage and size
  // again (a character may alias anything), and that was most of what a goal on a new tile,
  // and a reset, cost; the buffer's address never leaves here, so nothing is read twice.
  constexpr std::size_t Block = Velorim::TileCount;
  char buffer[Block];
  const std::size_t count = flags.size();
  std::string text;
  text.reserve(count);
  auto flag = flags.cbegin();
  for (std::size_t first = 0; first < count; first += Block) {
    const std::size_t length = std::min(Block, count - first);
    for (std::size_t i = 0; i < length; ++i, ++flag) {
      buffer[i] = *flag ? '1' : '0';
    }
    text.append(buffer, length);
  }
  return text;
}

std::size_t decodeFlags(std::string_view text, std::vector<bool> &flags) {
  const std::size_t shared = std::min(flags.size(), text.size());
  for (std::size_t i = 0; i < shared; ++i) {
    flags[i] = text[i] == '1';
  }
  std::size_t set = 0;
  for (const bool unlocked : flags) {
    set += unlocked ? 1U : 0U;
  }
  return set;
}

void appendDecimal(std::string &out, std::int32_t value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::string encodeCounts(std::span<const std::int32_t> counts) {
  // Written into a buffer on the stack, sized for a whole grid of the longest field
  // ("-2147483648,"), and copied into the text once: one allocation of the text's own length,
  // and nothing cleared first. More counts than a grid go through it a grid at a time.
  constexpr std::size_t LongestField = 12;
  constexpr std::size_t FieldsPerPass = Velorim::TileCount;
  char buffer[FieldsPerPass * LongestField];
  char *const end = buffer + sizeof buffer;
  std::string text;
  while (!counts.empty()) {
    const std::span<const std::int32_t> pass = counts.first(std::min(counts.size(), FieldsPerPass));
    char *out = buffer;
    const auto writeField = [&out, end](std::int32_t count) {
      if (count >= 0 && count <= 9) {
        *out++ = static_cast<char>('0' + count);
      } else {
        out = std::to_chars(out, end, count).ptr;
      }
      // A pass is at most a grid of fields of at most LongestField characters each, which the
      // buffer holds: to_chars is never short of room here.
      *out++ = ','; // NOLINT(clang-analyzer-security.ArrayBound)
    };
    std::size_t next = 0;
    // Most tiles are hit fewer than ten times: four such fields in a row are eight characters,
    // made in one word and stored at once. Kept for what it measured against plain std::to_chars
    // per field on the null host, each goal's floor encoding its texts with the baseline codecs
    // (20 rounds, three runs each): a goal on an unlocked tile 255-270 ns instead of 313-324 ns
    // (ratio to its floor 0.82-0.85 instead of 1.01-1.05), one on a new tile 457-485 ns instead
    // of 514-536 ns (0.94-0.96 instead of 1.08).
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t Zeros = 0x2C302C302C302C30; // "0,0,0,0,"
      for (; next + 4 <= pass.size(); next += 4) {
        const auto a = static_cast<std::uint32_t>(pass[next]);
        const auto b = static_cast<std::uint32_t>(pass[next + 1]);
        const auto c = static_cast<std::uint32_t>(pass[next + 2]);
        const auto d = static_cast<std::uint32_t>(pass[next + 3]);
        if (std::max({a, b, c, d}) <= 9) {
          const std::uint64_t fields = Zeros | a | (std::uint64_t{b} << 16) |
                                       (std::uint64_t{c} << 32) | (std::uint64_t{d} << 48);
          std::memcpy(out, &fields, sizeof fields);
          out += sizeof fields;
        } else {
          for (std::size_t i = next; i < next + 4; ++i) {
            writeField(pass[i]);
          }
        }
      }
    }
    for (; next < pass.size(); ++next) {
      writeField(pass[next]);
    }
    text.append(buffer, out);
    counts = counts.subspan(pass.size());
  }
  return text;
}

namespace {

// The number rule on the characters from `first`: white space, one optional sign, the digits
// that follow. Reading stops at the first other character, so a comma ends it as the field's end
// would. Returns the first character after the digits, or null when the field is rejected; the
// value goes through `value` rather than an optional, whose return through memory stalled
// every field on a store the next load could not forward.
const char *readNumber(const char *first, const char *last, std::int32_t &value) {
  const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
  bool negative = false;
  // A field the plug-in wrote starts with its digits; only a hand-edited one needs the rest.
  if (first != last && !isDigit(*first)) {
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r'))) {
      ++first;
    }
    if (first != last && (*first == '+' || *first == '-')) {
      negative = *first == '-';
      ++first;
    }
  }
  // Accumulated in 64 bits and no longer grown once past any 32-bit value, so that a long run
  // of digits is still read to its end without overflowing.
  constexpr std::uint64_t Limit = std::uint64_t{1} << 31;
  const char *const digits = first;
  std::uint64_t magnitude = 0;
  while (first != last && isDigit(*first)) {
    if (magnitude <= Limit) {
      magnitude = magnitude * 10 + static_cast<unsigned char>(*first - '0');
    }
    ++first;
  }
  if (first == digits || magnitude > (negative ? Limit : Limit - 1)) {
    return nullptr;
  }
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return first;
}

} // namespace

std::optional<std::int32_t> readCount(std::string_view field) {
  // The decoder's own reading of a first field, so that the number rule lives in one place and
  // its one caller, the decoder's loop, gets it inlined.
  std::int32_t value = 0;
  if (decodeCounts(field, std::span<std::int32_t>(&value, 1)).loaded != 1) {
    return std::nullopt;
  }
  return value;
}

CountsDecoding decodeCounts(std::string_view text, std::span<std::int32_t> counts) {
  CountsDecoding result;
  const char *at = text.data();
  const char *const end = at + text.size();
  while (at != end && result.loaded < counts.size()) {
    const char *comma = readNumber(at, end, counts[result.loaded]);
    if (comma == nullptr) {
      result.rejectedField = result.loaded + 1;
      return result;
    }
    ++result.loaded;
    // What follows the digits up to the comma is ignored; in a text the plug-in wrote the comma
    // is right there.
    if (comma != end && *comma != ',') {
      const void *found = std::memchr(comma, ',', static_cast<std::size_t>(end - comma));
      comma = found == nullptr ? end : static_cast<const char *>(found);
    }
    at = comma == end ? end : comma + 1;
  }
  return result;
}

} // namespace velorim::saved

std::string Velorim::encodeUnlockedSpeeds() const {
  return velorim::saved::encodeFlags(unlockedSpeeds);
}

void Velorim::decodeUnlockedSpeeds(const std::string &text) {
  const std::size_t set = velorim::saved::decodeFlags(text, unlockedSpeeds);
  velorim::logMessage("Found {} speeds already unlocked from cvar! (string length={})",
                      static_cast<std::int32_t>(set), static_cast<std::uint64_t>(text.size()));
}

std::string Velorim::encodeTileCounts() const {
  return velorim::saved::encodeCounts(tileCounts);
}

void Velorim::decodeTileCounts(const std::string &text) {
  decodeTileCountsLogged(text);
}

Velorim::CountsReading Velorim::decodeTileCountsLogged(const std::string &text) {
  const auto decoded = velorim::saved::decodeCounts(text, tileCounts);
  const CountsReading reading{static_cast<std::int32_t>(decoded.loaded),
                              static_cast<std::int32_t>(decoded.rejectedField)};
  if (reading.rejectedField != 0) {
    velorim::logMessage(
        "Could not read tile count field {} from cvar; kept the counts from there on.",
        reading.rejectedField);
  } else {
    velorim::logMessage("Loaded {} tile counts from cvar!", reading.loaded);
  }
  return reading;
}
