// Whether the test program is built with AddressSanitizer, which changes what a few tests can see:
// it takes a crashing child's signal, reports the fault and exits with status 1, and its
// allocator is one the C library's heap figures do not see. GCC says so with __SANITIZE_ADDRESS__,
// clang only through __has_feature; this is the one place that knows both.
#pragma once

namespace velorim::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitized = true;
#else
inline constexpr bool AddressSanitized = false;
#endif
#else
inline constexpr bool AddressSanitized = false;
#endif

} // namespace velorim::testing
