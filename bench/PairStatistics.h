// What a pair's repetitions say: their quartiles, and whether a ratio meets its goal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velorim::bench {

// The lower quartile, the median and the upper quartile, each interpolated between the two
// nearest sorted values.
struct Quartiles {
  double lower = 0.0;
  double median = 0.0;
  double upper = 0.0;
};
// `values` must not be empty.
[[nodiscard]] Quartiles quartilesOf(std::vector<double> values);

enum class Verdict : std::uint8_t { NoGoal, Met, Missed, WithinNoise };

// Judged on the unrounded median ratio; a goal inside the interquartile range of the ratios
// cannot be told from noise, whichever side the median falls. A goal of 0 is none.
[[nodiscard]] Verdict judge(const Quartiles &ratio, double goal);
[[nodiscard]] std::string_view verdictText(Verdict verdict);

} // namespace velorim::bench
