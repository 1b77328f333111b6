// The file operations of the host's file layer that differ between platforms, one pair of
// source files for each (FileSystem_posix.cpp, FileSystem_win32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace hostsim::files {

// What went wrong, for a message: the step ("cannot write the temporary file X") and the
// system's reason.
struct Failure {
  std::string step;
  std::error_code reason;
  explicit operator bool() const { return static_cast<bool>(reason); }
};

// The error the test seam injects for a write of `file`, if any.
std::error_code injectedFault(const std::filesystem::path &file);

// This process's temporary file for replacing `target`: TARGET.PID.tmp, unique to the process so
// that two hosts never write the same one.
std::filesystem::path temporaryFor(const std::filesystem::path &target);

// Writes `text` to a temporary file beside `target` and renames it over `target`, keeping the old
// file's permission bits. With `flush`, the file is on the disk before the rename and the rename
// after it (the folder flushed where the platform needs it). A `target` without write permission
// is refused.
Failure replaceWhole(const std::filesystem::path &target, std::string_view text, bool flush);

// A file open for appending; -1 when none.
using Handle = std::intptr_t;
Failure openForAppend(const std::filesystem::path &file, Handle &handle);
// Writes as much of `text` as the system takes; `written` says how much.
std::error_code writeSome(Handle handle, std::string_view text, std::size_t &written);
void closeFile(Handle handle);

} // namespace hostsim::files
