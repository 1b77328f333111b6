// Windows: no child-process backend yet, so the battery runs in process there; resident memory
// comes from the process's working set.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <stdexcept>

#include "Platform.h"

namespace hostsim::validate::platform {

bool childProcessesAvailable() {
  return false;
}

ChildResult runInChild(const std::function<std::string()> & /*body*/,
                       std::chrono::milliseconds /*timeout*/) {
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

bool isHardKill(int /*signal*/) {
  return false;
}

std::int64_t residentBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0) {
    return static_cast<std::int64_t>(counters.WorkingSetSize);
  }
  return -1;
}

std::string signalName(int signal) {
  return "signal " + std::to_string(signal);
}

} // namespace hostsim::validate::platform
