// The plug-in's steady clock in in-process tests: it stands still until a test moves it.
#pragma once

#include <cstdint>

namespace velorim::testing {

void setSteadyClock(std::int64_t nanoseconds);
void advanceSteadyClock(std::int64_t nanoseconds);
std::int64_t steadyClockNow();

} // namespace velorim::testing
