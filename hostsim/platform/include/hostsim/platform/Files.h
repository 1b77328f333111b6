// The file operations of the host's file layer that differ between platforms: the durable save
// of a whole file, its reading, and the appended log, by path or inside a folder held open
// (Files_posix.cpp, Files_win32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// A folder held open: a directory descriptor on POSIX, a handle on Windows; -1 when none. What is
// saved into it goes into that folder wherever it is moved, never into one made at its old path.
using FolderHandle = std::intptr_t;

// A file named by the folder that holds it and its name there. `shown` is the path a message
// names it by. The folder is not owned: whoever holds the folder (the data-folder lock) keeps it
// open for as long as the file is used.
struct FileInFolder {
  FolderHandle folder = -1;
  std::string name;
  std::filesystem::path shown;
};

// What a file is, judged without opening it (a FIFO's open would wait for a writer).
enum class FileKind : std::uint8_t { Missing, Regular, Link, Directory, Fifo, Device, Other };
FileKind kindOf(const FileInFolder &file, std::error_code &failure);
// "a FIFO", "a directory", ...: for a message.
std::string kindName(FileKind kind);

// Whether the file still has a name in a folder that still has one: false once it, or its
// folder, was removed.
[[nodiscard]] bool stillOnDisk(const FileInFolder &file);

// The whole file; an empty text when it does not exist. Refused unless it is a regular file.
Failure readWhole(const FileInFolder &file, std::string &text);

// This process's temporary file for replacing `target`: TARGET.PID.tmp, unique to the process so
// that two hosts never write the same one.
std::filesystem::path temporaryFor(const std::filesystem::path &target);

// Writes `text` to a temporary file beside `target` and renames it over `target`, keeping the old
// file's permission bits. With `flush`, the file is on the disk before the rename and the rename
// after it (the folder flushed where the platform needs it). A `target` without write permission
// is refused. `fault` and `observe`, when given, are asked and told as described above.
Failure replaceWhole(const std::filesystem::path &target, std::string_view text, bool flush,
                     WriteFault fault = nullptr, SaveStepObserver observe = nullptr);
// The same inside a held folder, the temporary file and the rename in that folder too. A new
// file gets the mode the umask gives, but never less than owner read and write. Anything there
// that is not a regular file is refused and left as it is.
Failure replaceWhole(const FileInFolder &target, std::string_view text, bool flush,
                     WriteFault fault = nullptr, SaveStepObserver observe = nullptr);

// A file open for appending; -1 when none.
using FileHandle = std::intptr_t;
Failure openForAppend(const std::filesystem::path &file, FileHandle &handle);
// The log of a run in a held folder, emptied, without waiting on a FIFO and without emptying
// anything but a regular file of its own: one that is, or links to, a file in `others` (the
// files the host also writes) is refused and left as it is. A new one gets the mode the umask
// gives, but never less than owner read and write.
Failure openLog(const FileInFolder &file, const std::vector<FileInFolder> &others,
                FileHandle &handle);
// An empty code while the open file still has a name on the disk; no_such_file_or_directory once
// it, or its folder, was removed, so that what is written there would reach no one.
std::error_code stillNamed(FileHandle handle);
// Writes as much of `text` as the system takes; `written` says how much.
std::error_code writeSome(FileHandle handle, std::string_view text, std::size_t &written);
void closeFile(FileHandle handle);

} // namespace hostsim::platform
