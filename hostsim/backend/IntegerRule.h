// How a console variable's text reads as an integer, the one rule of every host backend.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hostimpl {

// Leading white space, an optional sign and the digits that follow; no digits read as 0 and a
// value past either end of the range saturates. Inline: the null host's `getIntValue` is timed.
inline std::int32_t readInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  constexpr std::int64_t Limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    magnitude = std::min(magnitude * 10 + (text[pos] - '0'), Limit);
    ++pos;
  }
  if (negative) {
    return static_cast<std::int32_t>(-magnitude);
  }
  return static_cast<std::int32_t>(std::min(magnitude, Limit - 1));
}

} // namespace hostimpl
