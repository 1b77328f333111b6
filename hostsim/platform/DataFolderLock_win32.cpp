// The data-folder lock on Windows: LockFileEx on a byte of the lock file far past its end, so the
// holder's process id at its start stays readable for the message of a refused host. The folder
// itself is held open without sharing its deletion, so while the host runs it can be neither
// moved nor removed, and its saves cannot land in a folder made at its old path.
#include <windows.h>

#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "hostsim/platform/DataFolderLock.h"

namespace hostsim::platform {

namespace {

std::string reason(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

OVERLAPPED lockedByte() {
  OVERLAPPED where{};
  where.Offset = 0;
  where.OffsetHigh = 1; // 4 GiB: never a byte of the process id
  return where;
}

std::string holderOf(HANDLE file) {
  std::array<char, 32> buffer{};
  OVERLAPPED start{};
  DWORD count = 0;
  if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size() - 1), &count, &start) == 0) {
    return {};
  }
  std::string text;
  for (DWORD i = 0; i < count && buffer[i] >= '0' && buffer[i] <= '9'; ++i) {
    text.push_back(buffer[i]);
  }
  return text;
}

} // namespace

DataFolderLock::~DataFolderLock() {
  if (handle_ != nullptr) {
    // The id goes with the lock, so that the next refused host never names a process long gone.
    HANDLE lock = handle_;
    if (SetFilePointer(lock, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
      SetEndOfFile(lock);
    }
    CloseHandle(lock);
  }
  if (directory_ != nullptr) {
    CloseHandle(directory_);
  }
}

bool DataFolderLock::acquire(const std::filesystem::path &folder, std::string &message) {
  const std::filesystem::path file = folder / DataFolderLockName;
  HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) {
    message = "cannot lock the data folder " + folder.string() + ": cannot open " + file.string() +
              ": " + reason(GetLastError());
    return false;
  }
  OVERLAPPED where = lockedByte();
  if (LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) == 0) {
    const DWORD why = GetLastError();
    const bool held = why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING;
    std::string holder = held ? holderOf(lock) : std::string();
    // A holder that took the lock a moment ago may not have written its id yet.
    for (int retry = 0; held && holder.empty() && retry < 20; ++retry) {
      Sleep(5);
      holder = holderOf(lock);
    }
    CloseHandle(lock);
    if (held) {
      message = "the data folder " + folder.string() + " is in use by another hostsim" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; one hostsim per data folder, so give this one another --data";
    } else {
      message = "cannot lock the data folder " + folder.string() + ": " + reason(why);
    }
    return false;
  }
  // Only the holder writes the file, and only once it holds it; a failure here costs only the
  // refused host's message its process id.
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
  OVERLAPPED start{};
  DWORD written = 0;
  if (SetFilePointer(lock, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
    SetEndOfFile(lock);
  }
  WriteFile(lock, pid.data(), static_cast<DWORD>(pid.size()), &written, &start);
  handle_ = lock;
  folder_ = folder;
  // Best effort: a file system that cannot hold a folder open still has the lock file's lock.
  HANDLE directory =
      CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  directory_ = directory == INVALID_HANDLE_VALUE ? nullptr : directory;
  return true;
}

FileInFolder DataFolderLock::file(std::string_view name) const {
  return {reinterpret_cast<FolderHandle>(directory_), std::string(name), folder_ / name};
}

bool DataFolderLock::holdSavedFile(std::string_view name, std::string &message) {
  // A link is followed to its target, which a save replaces; the link stays.
  std::filesystem::path file = folder_ / name;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error)) {
      break;
    }
    const std::filesystem::path to = std::filesystem::read_symlink(file, error);
    if (error) {
      break;
    }
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  FileInFolder target{reinterpret_cast<FolderHandle>(directory_), file.filename().string(), file};
  std::error_code failure;
  const FileKind kind = kindOf(target, failure);
  if (!failure && kind != FileKind::Missing && kind != FileKind::Regular) {
    message = "cannot read " + (folder_ / name).string() + ": it is " + kindName(kind) +
              ", not a regular file; hostsim reads and saves config.cfg only as a regular file, "
              "so it leaves it as it is";
    return false;
  }
  saved_ = std::move(target);
  return true;
}

} // namespace hostsim::platform
