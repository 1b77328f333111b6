// Moving the plug-in's steady clock from the event fuzzer.
#pragma once

#include <cstdint>

namespace velorim::fuzzing {

void advanceSteadyClock(std::int64_t nanoseconds);

} // namespace velorim::fuzzing
