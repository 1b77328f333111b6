// Limits of the number types that the suites' tables of cases are built from, named once for
// every source of a test program.
#pragma once

#include <cstdint>
#include <limits>

namespace velorim::testing {

inline constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

} // namespace velorim::testing
