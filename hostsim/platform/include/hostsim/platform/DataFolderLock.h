// One host per data folder: a lock file in the folder held with the platform's file lock, which
// the system releases when the process ends, however it ends. Two hosts on one folder would
// write the same config.cfg and the one that unloads last would overwrite the other's progress.
#pragma once

#include <filesystem>
#include <string>

namespace hostsim::platform {

class DataFolderLock {
public:
  DataFolderLock() = default;
  DataFolderLock(const DataFolderLock &) = delete;
  DataFolderLock &operator=(const DataFolderLock &) = delete;
  ~DataFolderLock();

  // Takes the folder (which must exist) for this process, at once or not at all. False when
  // another process holds it or the lock cannot be taken; `message` then names the folder and,
  // where it can, the process that holds it. A refused attempt changes nothing in the folder.
  [[nodiscard]] bool acquire(const std::filesystem::path &folder, std::string &message);

private:
  // The open lock file, in the platform's own type: a Windows HANDLE is a pointer, and stays one.
#if defined(_WIN32)
  void *handle_ = nullptr;
#else
  int handle_ = -1;
#endif
};

// The lock file's name inside the data folder.
inline constexpr const char *DataFolderLockName = "hostsim.lock";

} // namespace hostsim::platform
