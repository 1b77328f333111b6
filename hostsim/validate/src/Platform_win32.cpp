// Windows: no child-process backend yet, so the battery runs in process there; resident memory
// is the process's committed private memory.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <stdexcept>

#include "Platform.h"

namespace hostsim::validate::platform {

bool childProcessesAvailable() {
  return false;
}

long processId() {
  return static_cast<long>(GetCurrentProcessId());
}

ChildResult runInChild(const std::function<std::string(const ReportSteps &)> & /*body*/,
                       TimeLimit & /*limit*/) {
  return {ChildResult::Kind::Unavailable, 0, 0,
          "child processes are not available on this platform"};
}

struct StreamingChild::Impl {};

StreamingChild::StreamingChild(const std::function<void(const Send &)> & /*body*/) {
  throw std::runtime_error("child processes are not available on this platform");
}

StreamingChild::~StreamingChild() = default;

void StreamingChild::readFor(std::chrono::milliseconds /*duration*/) {}

int StreamingChild::killHard() {
  return 0;
}

StreamingChild::Ending StreamingChild::interrupt(std::chrono::milliseconds /*limit*/) {
  return {};
}

void watchCloseRequests() {}

bool closeRequested() {
  return false;
}

bool isHardKill(int /*signal*/) {
  return false;
}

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

std::string signalName(int signal) {
  return "signal " + std::to_string(signal);
}

} // namespace hostsim::validate::platform
