// Quartiles of repetitions and the verdict on a ratio.
#include "PairStatistics.h"

#include <algorithm>
#include <cmath>

namespace velorim::bench {
namespace {

// Interpolates quartiles over sorted repetitions and sets the quartile range of a ratio against a
// goal. quartilesOf sorts its own copy and reads three fractions through this helper; judge then
// takes the result. For 1, 2, 3, 4 at 0.25 the position is 0.75, giving 1 + (2 - 1) * 0.75 = 1.75.
double at(const std::vector<double> &sorted, double fraction) {
  const double position = fraction * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  // With a single value, or at fraction 1, there is no next element, so the index stays on the
  // last one.
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double weight = position - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * weight;
}

} // namespace

Quartiles quartilesOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return Quartiles{at(values, 0.25), at(values, 0.5), at(values, 0.75)};
}

Verdict judge(const Quartiles &ratio, double goal) {
  if (goal <= 0.0) {
    return Verdict::NoGoal;
  }
  // Both ends count as inside, so a goal equal to a quartile is noise. Past this test the whole
  // range lies on one side of the goal.
  if (ratio.lower <= goal && goal <= ratio.upper) {
    return Verdict::WithinNoise;
  }
  return ratio.median <= goal ? Verdict::Met : Verdict::Missed;
}

std::string_view verdictText(Verdict verdict) {
  switch (verdict) {
  case Verdict::NoGoal:
    return "-";
  case Verdict::Met:
    return "met";
  case Verdict::Missed:
    return "missed";
  case Verdict::WithinNoise:
    return "within noise";
  }
  return "-";
}

} // namespace velorim::bench
