// The data-folder lock on Windows: LockFileEx on a byte of the lock file far past its end, so the
// holder's process id at its start stays readable for the message of a refused host.
#include <windows.h>

#include <array>
#include <string>
#include <system_error>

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
  return true;
}

} // namespace hostsim::platform
