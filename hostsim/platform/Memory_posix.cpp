// The process's memory figures on POSIX systems: /proc's resident pages and glibc's heap count.
// First: it is what defines __GLIBC__.
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fstream>
#include <sys/resource.h>

#include "hostsim/platform/Memory.h"

namespace hostsim::platform {

std::int64_t residentBytes() {
  // The current figure, where the system gives one; the peak from getrusage otherwise.
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  if (statm >> pages >> resident) {
    return resident * static_cast<long long>(::sysconf(_SC_PAGESIZE));
  }
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0) {
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  }
  return -1;
}

std::int64_t heapBytesInUse() {
#if defined(__GLIBC__)
  // Small blocks in the arenas and large ones mapped on their own.
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
  return -1;
#endif
}

} // namespace hostsim::platform
