// The process's countable resources on Windows: its thread-local storage indexes and its
// handles.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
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

// One entry of the system's handle table as NtQuerySystemInformation gives it for
// SystemExtendedHandleInformation.
struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
// Not among the classes the headers name; NtQuerySystemInformation is declared here with a plain
// number for its class for that reason, and found in ntdll, which every process has loaded.
constexpr ULONG SystemExtendedHandleInformation = 64;
constexpr LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004L);
using QuerySystemInformation = LONG(WINAPI *)(ULONG, PVOID, ULONG, PULONG);

QuerySystemInformation querySystemInformation() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const FARPROC query =
      ntdll == nullptr ? nullptr : GetProcAddress(ntdll, "NtQuerySystemInformation");
  // Through the one function type a cast to any other is defined from.
  return query == nullptr
             ? nullptr
             : reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(query));
}

// This process's entries in the system's handle table, or -1.
std::int64_t handlesInTheSystemTable() {
  const QuerySystemInformation query = querySystemInformation();
  if (query == nullptr) {
    return -1;
  }
  std::vector<unsigned char> buffer(std::size_t{1} << 18);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const LONG status = query(SystemExtendedHandleInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    if (status == InfoLengthMismatch) {
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + (std::size_t{1} << 16)));
      continue;
    }
    if (status < 0) {
      return -1;
    }
    HandleTable table{};
    std::memcpy(&table, buffer.data(), offsetof(HandleTable, entries));
    const ULONG_PTR self = GetCurrentProcessId();
    std::int64_t mine = 0;
    for (ULONG_PTR i = 0; i < table.count; ++i) {
      HandleEntry entry{};
      std::memcpy(&entry, buffer.data() + offsetof(HandleTable, entries) + i * sizeof entry,
                  sizeof entry);
      mine += entry.processId == self ? 1 : 0;
    }
    return mine;
  }
  return -1;
}

// GetProcessHandleCount where it counts. Wine answers it with 0 every time, which no living
// process holds (its own console and module handles at least), and keeps the system's handle
// table, in which the process's own entries are its handles.
std::int64_t processHandles() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) != 0 && count > 0) {
    return static_cast<std::int64_t>(count);
  }
  return handlesInTheSystemTable();
}

} // namespace

ProcessResources processResources() {
  ProcessResources look;
  look.freeTlsIndexes = lowestFreeTlsIndexes();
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
