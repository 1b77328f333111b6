// The file operations of the host's file layer that differ between platforms: the durable save
// of a whole file and the appended log (Files_posix.cpp, Files_win32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace hostsim::platform {

// What went wrong, for a message: the step ("cannot write the temporary file X") and the
// system's reason.
struct Failure {
  std::string step;
  std::error_code reason;
  explicit operator bool() const { return static_cast<bool>(reason); }
};

// Asked once a save has its temporary file and before it writes there: an error makes the save
// fail at that step as a real write's error would (the host's test seam answers it).
using WriteFault = std::error_code (*)(const std::filesystem::path &target);

// Told of each step of a flushed save once it is done, with what it was done on: "flush" (the
// temporary file), "rename" (the target) and, where the platform needs it, "flush folder" (the
// folder). The host's test seam answers it, so that a test sees the order a power cut needs.
using SaveStepObserver = void (*)(std::string_view step, const std::filesystem::path &file);

// This process's temporary file for replacing `target`: TARGET.PID.tmp, unique to the process so
// that two hosts never write the same one.
std::filesystem::path temporaryFor(const std::filesystem::path &target);

// Writes `text` to a temporary file beside `target` and renames it over `target`, keeping the old
// file's permission bits. With `flush`, the file is on the disk before the rename and the rename
// after it (the folder flushed where the platform needs it). A `target` without write permission
// is refused. `fault` and `observe`, when given, are asked and told as described above.
Failure replaceWhole(const std::filesystem::path &target, std::string_view text, bool flush,
                     WriteFault fault = nullptr, SaveStepObserver observe = nullptr);

// A file open for appending; -1 when none.
using FileHandle = std::intptr_t;
Failure openForAppend(const std::filesystem::path &file, FileHandle &handle);
// Writes as much of `text` as the system takes; `written` says how much.
std::error_code writeSome(FileHandle handle, std::string_view text, std::size_t &written);
void closeFile(FileHandle handle);

} // namespace hostsim::platform
