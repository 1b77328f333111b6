// The saved texts of the unlocked flags and hit counts, written and read back.
#include "Velorim/SavedState.h"

#include <charconv>

#include "Velorim/LogChannel.h"
#include "Velorim/Velorim.h"

namespace velorim::saved {

std::string encodeFlags(const std::vector<bool> &flags) {
  std::string text;
  text.reserve(flags.size());
  for (const bool unlocked : flags) {
    text.push_back(unlocked ? '1' : '0');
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
  std::string text;
  // Most counts are one or two digits; the longest, "-2147483648,", is 12 characters.
  text.reserve(counts.size() * 3);
  for (const std::int32_t count : counts) {
    appendDecimal(text, count);
    text.push_back(',');
  }
  return text;
}

std::optional<std::int32_t> readCount(std::string_view field) {
  std::size_t pos = 0;
  while (pos < field.size() && (field[pos] == ' ' || (field[pos] >= '\t' && field[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
    negative = field[pos] == '-';
    ++pos;
  }
  // Accumulate the magnitude in 64 bits and stop growing it once it is past any 32-bit value,
  // so that a long run of digits is still read to its end without overflowing.
  constexpr std::int64_t Limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  bool anyDigit = false;
  while (pos < field.size() && field[pos] >= '0' && field[pos] <= '9') {
    anyDigit = true;
    if (magnitude <= Limit) {
      magnitude = magnitude * 10 + (field[pos] - '0');
    }
    ++pos;
  }
  if (!anyDigit || magnitude > (negative ? Limit : Limit - 1)) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

CountsDecoding decodeCounts(std::string_view text, std::span<std::int32_t> counts) {
  CountsDecoding result;
  std::size_t pos = 0;
  while (pos < text.size() && result.loaded < counts.size()) {
    const std::size_t comma = text.find(',', pos);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    const auto value = readCount(text.substr(pos, end - pos));
    if (!value) {
      result.rejectedField = result.loaded + 1;
      return result;
    }
    counts[result.loaded++] = *value;
    pos = comma == std::string_view::npos ? text.size() : comma + 1;
  }
  return result;
}

} // namespace velorim::saved

std::string Velorim::encodeUnlockedSpeeds() const { return velorim::saved::encodeFlags(unlockedSpeeds); }

void Velorim::decodeUnlockedSpeeds(const std::string &text) {
  const std::size_t set = velorim::saved::decodeFlags(text, unlockedSpeeds);
  velorim::logMessage("Found {} speeds already unlocked from cvar! (string length={})",
                      static_cast<std::int32_t>(set), static_cast<std::uint64_t>(text.size()));
}

std::string Velorim::encodeTileCounts() const { return velorim::saved::encodeCounts(tileCounts); }

void Velorim::decodeTileCounts(const std::string &text) { decodeTileCountsLogged(text); }

Velorim::CountsReading Velorim::decodeTileCountsLogged(const std::string &text) {
  const auto decoded = velorim::saved::decodeCounts(text, tileCounts);
  const CountsReading reading{static_cast<std::int32_t>(decoded.loaded),
                              static_cast<std::int32_t>(decoded.rejectedField)};
  if (reading.rejectedField != 0) {
    velorim::logMessage("Could not read tile count field {} from cvar; kept the counts from there on.",
                        reading.rejectedField);
  } else {
    velorim::logMessage("Loaded {} tile counts from cvar!", reading.loaded);
  }
  return reading;
}
