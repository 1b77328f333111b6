// Replaces the module's platform clock in the in-process test binaries.
#include "support/ManualSteadyClock.h"

#include <atomic>

#include "Velorim/SteadyClock.h"

namespace {
// Starts well away from 0 so that a plug-in that never read the clock shows in the numbers.
std::atomic<std::int64_t> now{1'000'000'000'000};
std::atomic<std::int64_t> reads{0};
std::atomic<std::int64_t> stepPerRead{0};
} // namespace

namespace velorim {
SteadyTimePoint readSteadyClock() noexcept {
  reads.fetch_add(1, std::memory_order_relaxed);
  return now.fetch_add(stepPerRead.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
} // namespace velorim

namespace velorim::testing {
void setSteadyClock(std::int64_t nanoseconds) {
  now.store(nanoseconds, std::memory_order_relaxed);
}
void advanceSteadyClock(std::int64_t nanoseconds) {
  now.fetch_add(nanoseconds, std::memory_order_relaxed);
}
std::int64_t steadyClockNow() {
  return now.load(std::memory_order_relaxed);
}
std::int64_t steadyClockReads() {
  return reads.load(std::memory_order_relaxed);
}
void resetSteadyClockReads() {
  reads.store(0, std::memory_order_relaxed);
}
void setSteadyClockStepPerRead(std::int64_t nanoseconds) {
  stepPerRead.store(nanoseconds, std::memory_order_relaxed);
}
} // namespace velorim::testing
