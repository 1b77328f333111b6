// The saved texts a test expects, built from tiles and counts by hand rather than by the
// plug-in's encoders, so that an encoder fault cannot hide in its own expectation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace velorim::testing {

// 151 characters: "1" at each tile named, "0" elsewhere.
inline std::string speedsText(std::initializer_list<std::int32_t> unlocked) {
  std::string text(151, '0');
  for (const std::int32_t tile : unlocked) {
    text[static_cast<std::size_t>(tile)] = '1';
  }
  return text;
}

// 151 counts, each followed by ",": the counts given by (tile, count), 0 elsewhere.
inline std::string countsText(std::initializer_list<std::pair<std::int32_t, std::int32_t>> hits) {
  std::string text;
  for (std::int32_t tile = 0; tile < 151; ++tile) {
    std::int32_t count = 0;
    for (const auto &[hitTile, hitCount] : hits) {
      if (hitTile == tile) {
        count = hitCount;
      }
    }
    text += std::to_string(count);
    text += ',';
  }
  return text;
}

} // namespace velorim::testing
