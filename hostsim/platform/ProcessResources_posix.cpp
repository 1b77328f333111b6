// The process's countable resources on Linux, read from /proc: its open file descriptors, its
// threads and its mappings. Other POSIX systems without /proc count none of them.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "hostsim/platform/ProcessResources.h"

namespace hostsim::platform {

namespace {

// The entries of a /proc directory, or -1 when it cannot be read. Reading /proc/self/fd opens a
// descriptor of its own while it reads; every look counts it alike, so differences are exact.
std::int64_t entriesOf(const char *directory) {
  std::error_code failure;
  std::filesystem::directory_iterator entry(directory, failure);
  if (failure) {
    return -1;
  }
  std::int64_t count = 0;
  for (const std::filesystem::directory_iterator end; entry != end; entry.increment(failure)) {
    if (failure) {
      return -1;
    }
    ++count;
  }
  return count;
}

std::int64_t linesOf(const char *file) {
  std::ifstream in(file);
  if (!in) {
    return -1;
  }
  std::int64_t count = 0;
  for (std::string line; std::getline(in, line);) {
    ++count;
  }
  return count;
}

constexpr std::size_t index(Resource kind) {
  return static_cast<std::size_t>(kind);
}

} // namespace

ProcessResources processResources(Look kinds) {
  ProcessResources look;
  if (kinds == Look::TlsIndexesOnly) {
    return look;
  }
  look.held[index(Resource::FileDescriptors)] = entriesOf("/proc/self/fd");
  look.held[index(Resource::Threads)] = entriesOf("/proc/self/task");
  look.held[index(Resource::Mappings)] = linesOf("/proc/self/maps");
  return look;
}

std::optional<std::int64_t> resourcesTaken(Resource kind, const ProcessResources &before,
                                           const ProcessResources &after) {
  const std::int64_t was = before.held[index(kind)];
  const std::int64_t is = after.held[index(kind)];
  if (was < 0 || is < 0) {
    return std::nullopt;
  }
  return is - was;
}

} // namespace hostsim::platform
