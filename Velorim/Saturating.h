// Counting that stops at the ends of the 32-bit range instead of wrapping: only a hand-edited
// saved value can bring a count there, and wrapping would turn it negative.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velorim {

constexpr std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) noexcept {
  const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace velorim
