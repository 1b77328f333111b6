// Replaces the module's platform clock in the in-process test binaries.
#include "support/ManualSteadyClock.h"

#include <atomic>

#include "Velorim/SteadyClock.h"

namespace {
// Starts well away from 0 so that a plug-in that never read the clock shows in the numbers.
std::atomic<std::int64_t> now{1'000'000'000'000};
} // namespace

namespace velorim {
SteadyTimePoint readSteadyClock() noexcept { return now.load(std::memory_order_relaxed); }
} // namespace velorim

namespace velorim::testing {
void setSteadyClock(std::int64_t nanoseconds) { now.store(nanoseconds, std::memory_order_relaxed); }
void advanceSteadyClock(std::int64_t nanoseconds) { now.fetch_add(nanoseconds, std::memory_order_relaxed); }
std::int64_t steadyClockNow() { return now.load(std::memory_order_relaxed); }
} // namespace velorim::testing
