// A folder of a check's own under the system's temporary folder, removed when the check is done
// with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "hostsim/validator/Check.h"

namespace hostsim::validate {

class ScratchDirectory {
public:
  // Named for the check's `purpose`, its seed, a `salt` (the trial or run) and this process's id,
  // which keeps two validators with the same seed (two suites side by side) apart. Whatever an
  // earlier run left under that name is removed first.
  ScratchDirectory(const CheckContext &context, std::string_view purpose, std::uint64_t salt);
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;
  ~ScratchDirectory();

  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

} // namespace hostsim::validate
