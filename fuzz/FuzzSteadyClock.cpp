// The plug-in's steady clock in the event fuzzer: it moves only when the input says so.
#include "FuzzSteadyClock.h"

#include "Velorim/SteadyClock.h"

namespace {
std::int64_t now = 1'000'000'000'000;
} // namespace

namespace velorim {
SteadyTimePoint readSteadyClock() noexcept {
  return now;
}
} // namespace velorim

namespace velorim::fuzzing {
void advanceSteadyClock(std::int64_t nanoseconds) {
  now += nanoseconds;
}
} // namespace velorim::fuzzing
