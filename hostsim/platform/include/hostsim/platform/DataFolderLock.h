// One host per data folder: the folder itself held open and locked with the platform's file
// lock, which the system releases when the process ends, however it ends; a lock file in it
// holds the holder's process id for the message of a refused host. Two hosts on one folder, or
// on two folders whose config.cfg is one file, would write the same config.cfg, and the one that
// saves last would overwrite the other's progress.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "hostsim/platform/Files.h"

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
  // The lock is on the folder, not on its path nor on the lock file: a folder moved away stays
  // this process's, and a removed lock file does not free it. A lock file that is a link, or not
  // a regular file, is refused.
  [[nodiscard]] bool acquire(const std::filesystem::path &folder, std::string &message);

  // After acquire: finds the file `name` of the folder that saves write (a link followed to its
  // target, which may lie in another folder) and holds that folder too when it is another, so
  // that two data folders whose files link to one file cannot both save into it. False, with
  // the reason, when the file is not a regular file (a device, a FIFO, a folder) or its folder
  // is held by another host.
  [[nodiscard]] bool holdSavedFile(std::string_view name, std::string &message);

  // The file holdSavedFile found.
  [[nodiscard]] const FileInFolder &savedFile() const { return saved_; }
  // A file of the data folder itself, by its name there.
  [[nodiscard]] FileInFolder file(std::string_view name) const;

private:
  std::filesystem::path folder_;
  // The folder and the lock file, in the platform's own types: a Windows HANDLE is a pointer,
  // and stays one.
#if defined(_WIN32)
  void *directory_ = nullptr;
  void *handle_ = nullptr;
#else
  int directory_ = -1;
  int handle_ = -1;
  // The saved file's folder when it is not the data folder, held as the data folder is.
  int savedDirectory_ = -1;
#endif
  FileInFolder saved_;
};

// The lock file's name inside the data folder.
inline constexpr const char *DataFolderLockName = "hostsim.lock";

} // namespace hostsim::platform
