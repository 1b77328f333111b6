// The process's memory figures on Windows: the committed pagefile figure and the heaps walked
// block by block.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "hostsim/platform/Memory.h"

namespace hostsim::platform {

// The committed memory the pagefile backs, not the working set nor PrivateUsage: under Wine the
// working set grows by every page a freed and reallocated heap block lands on, and PrivateUsage
// stays 0 with hundreds of MiB allocated, while PagefileUsage follows what the process commits, as
// on Windows.
std::int64_t residentBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0) {
    return static_cast<std::int64_t>(counters.PagefileUsage);
  }
  return -1;
}

// Every heap of the process, walked block by block: the C run-time's, the process heap and any
// other a module made.
std::int64_t heapBytesInUse() {
  constexpr DWORD Most = 256;
  HANDLE heaps[Most];
  const DWORD count = GetProcessHeaps(Most, heaps);
  if (count == 0 || count > Most) {
    return -1;
  }
  std::int64_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (HeapLock(heaps[i]) == 0) {
      return -1;
    }
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry) != 0) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        total += static_cast<std::int64_t>(entry.cbData);
      }
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

} // namespace hostsim::platform
