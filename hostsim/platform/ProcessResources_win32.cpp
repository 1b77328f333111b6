// The process's countable resources on Windows: its thread-local storage indexes and its
// handles.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/platform/ProcessResources.h"

namespace hostsim::platform {

namespace {

constexpr std::size_t index(Resource kind) {
  return static_cast<std::size_t>(kind);
}

// The system gives no count of the TLS indexes in use, and taking indexes until TlsAlloc fails
// would leave the process without one for a moment. What it does promise is that TlsAlloc hands
// out the lowest free index, so a look takes this many, which are the lowest free ones, notes
// them and frees them again at once. Comparing two looks at or below the lower of their highest
// noted indexes shows every index taken or given back there, exactly; and whatever a stretch
// between the looks takes lands there, the lowest free first, as long as it takes fewer than
// this many (more than that is counted as this many, which is still counted).
constexpr std::size_t TlsProbeIndexes = 32;

std::vector<std::uint32_t> lowestFreeTlsIndexes() {
  std::vector<std::uint32_t> free;
  free.reserve(TlsProbeIndexes);
  while (free.size() < TlsProbeIndexes) {
    const DWORD taken = TlsAlloc();
    if (taken == TLS_OUT_OF_INDEXES) {
      break;
    }
    free.push_back(taken);
  }
  for (const std::uint32_t taken : free) {
    TlsFree(taken);
  }
  std::sort(free.begin(), free.end());
  return free;
}

// Handle values are multiples of four, and a process's table hands out the lowest free slot
// first, so its handles sit in one dense stretch from the bottom. Wine answers
// GetProcessHandleCount with 0 every time, which no living process holds; there the count is
// taken by asking after each value in turn until a long run of them names nothing. (The system's
// whole handle table would give it in one call, but Wine's server builds that table from every
// process it serves, and ctest runs many side by side.)
constexpr std::uintptr_t HandleStep = 4;
constexpr std::uintptr_t EmptyRunThatEndsTheTable = 1024;

std::int64_t handlesByValue() {
  std::int64_t held = 0;
  std::uintptr_t emptyRun = 0;
  for (std::uintptr_t value = HandleStep; emptyRun < EmptyRunThatEndsTheTable;
       value += HandleStep) {
    DWORD flags = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle is a number the system hands out
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0) {
      ++held;
      emptyRun = 0;
    } else {
      ++emptyRun;
    }
  }
  return held;
}

// GetProcessHandleCount where it counts.
std::int64_t processHandles() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) != 0 && count > 0) {
    return static_cast<std::int64_t>(count);
  }
  return handlesByValue();
}

} // namespace

ProcessResources processResources(Look kinds) {
  ProcessResources look;
  look.freeTlsIndexes = lowestFreeTlsIndexes();
  if (kinds == Look::TlsIndexesOnly) {
    return look;
  }
  look.held[index(Resource::Handles)] = processHandles();
  return look;
}

std::optional<std::int64_t> resourcesTaken(Resource kind, const ProcessResources &before,
                                           const ProcessResources &after) {
  if (kind != Resource::TlsIndexes) {
    const std::int64_t was = before.held[index(kind)];
    const std::int64_t is = after.held[index(kind)];
    if (was < 0 || is < 0) {
      return std::nullopt;
    }
    return is - was;
  }
  if (before.freeTlsIndexes.empty() || after.freeTlsIndexes.empty()) {
    return std::nullopt;
  }
  const std::uint32_t horizon = std::min(before.freeTlsIndexes.back(), after.freeTlsIndexes.back());
  const auto freeIn = [](const std::vector<std::uint32_t> &look, std::uint32_t tls) {
    return std::binary_search(look.begin(), look.end(), tls);
  };
  std::int64_t taken = 0;
  for (const std::uint32_t tls : before.freeTlsIndexes) {
    taken += tls <= horizon && !freeIn(after.freeTlsIndexes, tls) ? 1 : 0;
  }
  for (const std::uint32_t tls : after.freeTlsIndexes) {
    taken -= tls <= horizon && !freeIn(before.freeTlsIndexes, tls) ? 1 : 0;
  }
  return taken;
}

} // namespace hostsim::platform
