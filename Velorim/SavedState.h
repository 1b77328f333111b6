// The text forms of the saved progress, without the plug-in around them: the fuzzers and
// benchmarks reach them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velorim::saved {

// "1" for an unlocked tile, "0" for a locked one, tile 0 first, no separators.
std::string encodeFlags(const std::vector<bool> &flags);
// Sets flag i where character i is "1" and clears it for any other character, for the first
// min(flags, text) positions; the rest keep their values. Returns how many flags are set.
std::size_t decodeFlags(std::string_view text, std::vector<bool> &flags);

// Each count in decimal followed by ",", tile 0 first.
std::string encodeCounts(std::span<const std::int32_t> counts);
// Appends `value` in plain decimal: no leading zeros, "-" when negative.
void appendDecimal(std::string &out, std::int32_t value);

// Reads one comma-separated field: leading white space, one optional sign, then as many digits
// as follow; whatever comes after the digits is ignored. Empty when no digit was read or the
// value does not fit 32 bits.
std::optional<std::int32_t> readCount(std::string_view field);

struct CountsDecoding {
  // How many counts were stored, from the first on.
  std::size_t loaded = 0;
  // 1-based position of the field that could not be read, 0 when every field read.
  std::size_t rejectedField = 0;
};
// Stores field i of the text in counts[i] until the fields or the counts run out or a field is
// rejected; the counts not reached keep their values.
CountsDecoding decodeCounts(std::string_view text, std::span<std::int32_t> counts);

} // namespace velorim::saved
