// A store through the null address that the compiler cannot see, for the suites' crashing
// modules and children: a real fault (SIGSEGV, an access violation) whatever the build.
#pragma once

#include <cstdint>

namespace validate_test {

// The undefined-behaviour sanitizer would report the null store itself and end the process
// before it faults, which is not the crash these suites are about; it is kept out of this one
// function. AddressSanitizer still sees the fault and reports it, as it would a module's.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize("undefined"), noinline))
#endif
inline void
storeThroughNull() {
  volatile std::uintptr_t address = 0;
  // NOLINTNEXTLINE(performance-no-int-to-ptr,clang-analyzer-core.NullDereference): the fault
  *reinterpret_cast<volatile int *>(address) = 1;
}

} // namespace validate_test
