// The battery's time limit for one check.
#include "hostsim/validator/TimeLimit.h"

#include <algorithm>

namespace hostsim::validate {

TimeLimit TimeLimit::fixed(Duration limit) {
  return {true, 0, limit};
}

TimeLimit TimeLimit::scaled(std::int64_t steps) {
  return {false, std::max<std::int64_t>(steps, 1), Floor};
}

void TimeLimit::stepsDone(std::int64_t done, Duration elapsed) {
  if (fixed_ || done <= 0) {
    return;
  }
  done_ = std::min(done, steps_);
  // In milliseconds per step, so a long run of fast steps does not round its pace to nothing:
  // the rest is worked out from the whole time taken so far.
  const std::int64_t rest = steps_ - done_;
  const long double perStep =
      static_cast<long double>(elapsed.count()) / static_cast<long double>(done_);
  const auto wanted = elapsed.count() +
                      static_cast<std::int64_t>(perStep * static_cast<long double>(rest * Margin));
  limit_ = Duration(std::max<std::int64_t>(wanted, Floor.count()));
}

std::string TimeLimit::noAnswer() const {
  const std::string seconds = std::to_string((limit_.count() + 999) / 1000) + " s";
  if (fixed_) {
    return "no answer in " + seconds + " (the limit given with --timeout)";
  }
  if (done_ == 0) {
    return "no answer in " + seconds + " (not one of its " + std::to_string(steps_) +
           " steps done in that time)";
  }
  return "no answer in " + seconds + ", after step " + std::to_string(done_) + " of " +
         std::to_string(steps_) + " (the limit for the steps left at " + std::to_string(Margin) +
         " times the pace measured over the steps done, at least " +
         std::to_string(Floor.count() / 1000) + " s)";
}

} // namespace hostsim::validate
