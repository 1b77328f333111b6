// The file layer's platform operations on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "hostsim/platform/Files.h"

namespace hostsim::platform {

namespace {

// For Win32 calls only. The functions below that go through the C runtime report errno with
// generic_category instead, as the two sets of numbers differ.
std::error_code lastError() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

} // namespace

// For config.cfg in process 1234 this gives config.cfg.1234.tmp. It stays in the target's folder,
// so the final move is a rename and not a copy from another volume.
std::filesystem::path temporaryFor(const std::filesystem::path &target) {
  std::filesystem::path temporary = target;
  std::string suffix(".");
  suffix.append(std::to_string(GetCurrentProcessId()));
  suffix.append(".tmp");
  temporary += suffix;
  return temporary;
}

// Writes the whole text to a temporary file beside the target, then moves it over the target.
// Until that move the old file is untouched, so a failure at an earlier step leaves the previous
// contents in place and removes the temporary file.
Failure replaceWhole(const std::filesystem::path &target, std::string_view text, bool flush,
                     WriteFault fault, SaveStepObserver observe) {
  const auto done = [observe](std::string_view step, const std::filesystem::path &file) {
    if (observe != nullptr) {
      observe(step, file);
    }
  };
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // A missing target is simply a first save. If its folder is missing too, creating the temporary
  // file fails below and reports it.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) {
      return {"cannot look at " + target.string(), {static_cast<int>(why), std::system_category()}};
    }
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // The user made it read-only: that is the user's word that it stays as it is.
    return {"cannot save " + target.string() + ", which is read-only",
            std::make_error_code(std::errc::permission_denied)};
  }

  const std::filesystem::path temporary = temporaryFor(target);
  // Write-through: the data is on the disk when the last write returns, not only in a cache.
  const DWORD writeThrough = flush ? FILE_FLAG_WRITE_THROUGH : 0;
  // CREATE_ALWAYS empties a leftover of the same name, and share mode 0 keeps others from opening
  // the file while it is half written.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | writeThrough, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {"cannot write the temporary file " + temporary.string(), lastError()};
  }
  // The reason is an argument, so a caller's lastError() is taken before the cleanup calls can
  // change it. The handle is closed first because it shares no deletion, and DeleteFileW would
  // fail while it is open.
  auto abandon = [&](std::string step, std::error_code reason) {
    CloseHandle(file);
    DeleteFileW(temporary.c_str());
    return Failure{std::move(step), reason};
  };
  // Asked once the temporary file exists, so an injected error takes the same cleanup path as a
  // real failed write. A null fault injects nothing.
  if (const std::error_code injected = fault != nullptr ? fault(target) : std::error_code()) {
    return abandon("cannot write the temporary file " + temporary.string(), injected);
  }
  while (!text.empty()) {
    // WriteFile counts in a DWORD, so long text goes in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5. Empty text skips the loop and saves an empty file.
    const DWORD chunk = text.size() > 1U << 30U ? DWORD{1} << 30U : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (WriteFile(file, text.data(), chunk, &written, nullptr) == 0) {
      return abandon("cannot write the temporary file " + temporary.string(), lastError());
    }
    text.remove_prefix(written);
  }
  if (flush) {
    if (FlushFileBuffers(file) == 0) {
      return abandon("cannot flush " + temporary.string() + " to the disk", lastError());
    }
    done("flush", temporary);
  }
  // Has to come before the move, which cannot rename a file still held open without shared
  // deletion.
  CloseHandle(file);
  const DWORD moveThrough = flush ? MOVEFILE_WRITE_THROUGH : 0;
  if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | moveThrough) ==
      0) {
    // Kept before DeleteFileW, which may set an error code of its own.
    const std::error_code failed = lastError();
    DeleteFileW(temporary.c_str());
    return {"cannot replace " + target.string(), failed};
  }
  // With MOVEFILE_WRITE_THROUGH the rename is on the disk when it returns: no folder to flush.
  if (flush) {
    done("rename", target);
  }
  return {};
}

// Windows keeps the held folder from being moved or removed (its handle does not share
// deletion), so a file in it is found again by the path it is shown by.
FileKind kindOf(const FileInFolder &file, std::error_code &failure) {
  failure.clear();
  const DWORD attributes = GetFileAttributesW(file.shown.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = GetLastError();
    if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) {
      return FileKind::Missing;
    }
    // Other is only a filler here; callers look at failure before they trust the kind.
    failure = {static_cast<int>(why), std::system_category()};
    return FileKind::Other;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileKind::Directory;
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return FileKind::Device;
  }
  return FileKind::Regular;
}

bool stillOnDisk(const FileInFolder &file) {
  return GetFileAttributesW(file.shown.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing file is no failure: it gives empty text, just as an empty file does. If a read fails
// partway, text keeps what was read before it, so the returned Failure has to be checked first.
Failure readWhole(const FileInFolder &file, std::string &text) {
  text.clear();
  HANDLE handle = CreateFileW(file.shown.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) {
      return {};
    }
    return {"cannot read " + file.shown.string(), {static_cast<int>(why), std::system_category()}};
  }
  // A device name such as NUL can open without error, yet it is no file on a disk.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return {"cannot read " + file.shown.string() + ", which is not a regular file",
            std::make_error_code(std::errc::operation_not_permitted)};
  }
  std::string buffer(65536, '\0');
  while (true) {
    DWORD count = 0;
    if (ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) == 0) {
      const std::error_code failed = lastError();
      CloseHandle(handle);
      return {"cannot read " + file.shown.string(), failed};
    }
    if (count == 0) {
      break;
    }
    text.append(buffer.data(), count);
  }
  CloseHandle(handle);
  return {};
}

// Adds the check of the kind to the save by path. When the kind cannot be found out, the save goes
// ahead and its own look at the target reports the error.
Failure replaceWhole(const FileInFolder &target, std::string_view text, bool flush,
                     WriteFault fault, SaveStepObserver observe) {
  std::error_code failure;
  const FileKind kind = kindOf(target, failure);
  if (!failure && kind != FileKind::Missing && kind != FileKind::Regular) {
    return {"cannot save " + target.shown.string() + ", which is " + kindName(kind) +
                ", not a regular file",
            std::make_error_code(std::errc::operation_not_permitted)};
  }
  return replaceWhole(target.shown, text, flush, fault, observe);
}

Failure openLog(const FileInFolder &file, const std::vector<FileInFolder> &others,
                FileHandle &handle) {
  (void)others; // a hard link to another file of the host's is not made on Windows by accident
  std::error_code failure;
  const FileKind kind = kindOf(file, failure);
  // Has to be settled before openForAppend, which empties the file as it opens it.
  if (!failure && kind != FileKind::Missing && kind != FileKind::Regular) {
    handle = -1;
    return {"cannot write " + file.shown.string() + ", which is " + kindName(kind) +
                ", not a regular file",
            std::make_error_code(std::errc::operation_not_permitted)};
  }
  return openForAppend(file.shown, handle);
}

std::error_code stillNamed(FileHandle handle) {
  (void)handle; // an open file cannot lose its name on Windows
  return {};
}

// The file is emptied once, at the open, and each write then goes to its end. Binary mode keeps
// "\n" from being turned into "\r\n". The handle is a C runtime descriptor, not a Win32 HANDLE, so
// it belongs with writeSome and closeFile.
Failure openForAppend(const std::filesystem::path &file, FileHandle &handle) {
  const int descriptor =
      _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_APPEND | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (descriptor < 0) {
    handle = -1;
    return {"cannot write " + file.string(), {errno, std::generic_category()}};
  }
  handle = descriptor;
  return {};
}

// On failure, written still tells how much of the text went out before the error, so a caller can
// go on from there.
std::error_code writeSome(FileHandle handle, std::string_view text, std::size_t &written) {
  written = 0;
  while (written < text.size()) {
    const std::size_t left = text.size() - written;
    // _write returns its count as an int, so a piece has to stay below 2 GiB; 1 GiB fits.
    const unsigned chunk = left > 1U << 30U ? 1U << 30U : static_cast<unsigned>(left);
    const int count = _write(static_cast<int>(handle), text.data() + written, chunk);
    if (count < 0) {
      return {errno, std::generic_category()};
    }
    written += static_cast<std::size_t>(count);
  }
  return {};
}

void closeFile(FileHandle handle) {
  // Skips the -1 that a failed open leaves in the handle.
  if (handle >= 0) {
    _close(static_cast<int>(handle));
  }
}

} // namespace hostsim::platform
