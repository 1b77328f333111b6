// The process's memory figures, by which the validator judges what a module keeps
// (Memory_posix.cpp, Memory_win32.cpp).
#pragma once

#include <cstdint>

namespace hostsim::platform {

// The resident memory of this process in bytes, or -1 when the platform cannot tell. It counts
// pages, so it also grows with how the allocator lays blocks out, not only with what is kept.
[[nodiscard]] std::int64_t residentBytes();

// The bytes the process's heap holds in blocks still allocated, or -1 when the platform cannot
// tell: what a module keeps, to the byte, whatever the allocator does with pages.
[[nodiscard]] std::int64_t heapBytesInUse();

} // namespace hostsim::platform
