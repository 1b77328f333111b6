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

// Committed private memory, not the working set: under Wine the working set grows by every page a
// freed and reallocated heap block lands on (a host-side recording canvas alone adds about 60 KiB
// a cycle, with no module loaded), while the memory the process holds stays flat.
std::int64_t residentBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                           sizeof counters) != 0) {
    return static_cast<std::int64_t>(counters.PrivateUsage);
  }
  return -1;
}

std::string signalName(int signal) {
  return "signal " + std::to_string(signal);
}

} // namespace hostsim::validate::platform
