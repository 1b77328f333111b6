// console.log: the file the host appends every log line to as it is logged. A write the disk
// refuses (full, gone for a while) loses no line: what did not reach the file waits and goes
// first at the next line. A file removed from the disk (its folder deleted) takes no more
// lines: they wait, and the failure is reported as a refused write's is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "hostsim/Export.h"

namespace hostsim {

class HOSTSIM_API LogFile {
public:
  LogFile() = default;
  LogFile(const LogFile &) = delete;
  LogFile &operator=(const LogFile &) = delete;
  ~LogFile();

  // Starts the file empty; the message says what failed and the system's reason.
  [[nodiscard]] bool open(const std::filesystem::path &file, std::string &message);
  // Takes over `handle`, a file opened for appending (a platform::FileHandle), as `file`.
  void adopt(const std::filesystem::path &file, std::intptr_t handle);
  // Appends `line` and a line break after whatever waits. Returns the reason when something is
  // left waiting; an empty code when the file holds every line so far.
  std::error_code append(std::string_view line);
  // Tries once more to write what waits.
  std::error_code flushWaiting();
  [[nodiscard]] bool waiting() const { return !waiting_.empty(); }
  [[nodiscard]] const std::filesystem::path &path() const { return file_; }

private:
  std::filesystem::path file_;
  std::intptr_t handle_ = -1;
  std::string waiting_;
};

} // namespace hostsim
