// What the process holds of the system's countable resources, by which the validator judges
// what a module keeps past its unload (ProcessResources_posix.cpp, ProcessResources_win32.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hostsim::platform {

// The kinds of resource a loaded module can take from the process and fail to give back.
enum class Resource : std::uint8_t {
  // Windows: TlsAlloc's indexes, of which a process has 1088.
  TlsIndexes,
  // Windows: kernel object handles.
  Handles,
  // POSIX: open file descriptors.
  FileDescriptors,
  // Linux: the process's threads.
  Threads,
  // Linux: the regions of the address space, one per line of /proc/self/maps.
  Mappings,
};
inline constexpr std::size_t ResourceKinds = 5;
inline constexpr std::array<Resource, ResourceKinds> EveryResource = {
    Resource::TlsIndexes, Resource::Handles, Resource::FileDescriptors, Resource::Threads,
    Resource::Mappings};

// One look at the process's resources.
struct ProcessResources {
  // How many of each kind the process holds, -1 where this platform has no such kind or cannot
  // tell. Thread-local storage indexes have no count the system gives: see `freeTlsIndexes`.
  std::array<std::int64_t, ResourceKinds> held{-1, -1, -1, -1, -1};
  // Windows: the lowest free thread-local storage indexes at the time of the look, ascending.
  std::vector<std::uint32_t> freeTlsIndexes;
};

// What a look takes in. The counts of `held` are net, so what a run of cycles kept is the
// difference of its first and last looks; thread-local storage indexes can be told only a few
// at a time, so they are looked at after every cycle, and such a look leaves the counts out.
enum class Look : std::uint8_t { EveryKind, TlsIndexesOnly };

// [any thread; the validator, between cycles] Looks at what the process holds now. Every kind
// costs a directory read or a system query per kind (on Windows under Wine, a question to Wine's
// server for each handle value in use and a thousand more), and on Windows a few
// TlsAlloc/TlsFree pairs; TlsIndexesOnly costs only those pairs, and leaves `held` at -1.
[[nodiscard]] ProcessResources processResources(Look kinds = Look::EveryKind);

// How many of `kind` the process took between the looks `before` and `after`, net (negative when
// it gave some back), or nothing where this platform does not count that kind.
[[nodiscard]] std::optional<std::int64_t>
resourcesTaken(Resource kind, const ProcessResources &before, const ProcessResources &after);

} // namespace hostsim::platform
