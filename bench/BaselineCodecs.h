// The plainest correct writing of each saved text, which the floors of the goal and the reset
// and the codec baselines make: a floor must do the work a goal or a reset cannot skip, and that
// includes writing its texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velorim::bench {

// One grid at most (more is refused with std::length_error).
// One character per flag: "1" unlocked, "0" locked.
std::string baselineFlagsText(const std::vector<bool> &flags);
// std::to_chars per count, each followed by ",".
std::string baselineCountsText(std::span<const std::int32_t> counts);
// std::to_chars of the attempts.
std::string baselineShotsText(std::int32_t shots);
// A log line with one number in it: `before`, the number in decimal, `after`.
std::string baselineLine(std::string_view before, std::int32_t value, std::string_view after);

} // namespace velorim::bench
