// The platform's monotonic clock, for the module as the host loads it.
#include "SteadyClock.h"

#include <chrono>

namespace velorim {

SteadyTimePoint readSteadyClock() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace velorim
