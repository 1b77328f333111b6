// The plug-in's steady clock in in-process tests: it stands still until a test moves it.
#pragma once

#include <cstdint>

namespace velorim::testing {

void setSteadyClock(std::int64_t nanoseconds);
void advanceSteadyClock(std::int64_t nanoseconds);
std::int64_t steadyClockNow();

// How often the plug-in has read the clock since the last `resetSteadyClockReads`.
std::int64_t steadyClockReads();
void resetSteadyClockReads();
// Makes every reading move the clock on by `nanoseconds` after it is taken (0: it stands
// still), so that two readings in a row differ and a test can tell which one was kept.
void setSteadyClockStepPerRead(std::int64_t nanoseconds);

} // namespace velorim::testing
