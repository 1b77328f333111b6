// How many heap allocations the process has made: the test binary replaces the global
// operator new to count them.
#pragma once

#include <cstdint>

namespace velorim::alloc {

// Every operator new (plain, array, aligned, nothrow) made so far, by any code in the process,
// the host library included.
std::int64_t allocationsSoFar() noexcept;

} // namespace velorim::alloc
