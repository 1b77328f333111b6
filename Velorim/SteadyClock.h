// The clock the plug-in measures the highlight with.
#pragma once

#include <cstdint>

namespace velorim {

// Nanoseconds of the platform's monotonic clock.
using SteadyTimePoint = std::int64_t;

// Defined once per build: the module links the platform clock; in-process tests link a clock
// they drive by hand. Not exported from the module.
SteadyTimePoint readSteadyClock() noexcept;

} // namespace velorim
