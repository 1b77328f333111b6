// The host's data folder for one run: the lock that makes it this run's, config.cfg read at the
// start and written at every save, console.log, their failure reports, and what of them reached
// the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "RunOutput.h"
#include "hostsim/ConfigFile.h"
#include "hostsim/Host.h"
#include "hostsim/LogFile.h"
#include "hostsim/platform/DataFolderLock.h"

namespace hostsim::cli {

class DataFolder {
public:
  DataFolder(std::filesystem::path folder, RunOutput &output);
  DataFolder(const DataFolder &) = delete;
  DataFolder &operator=(const DataFolder &) = delete;

  // Makes the folder, takes its lock before anything in it is read, and reads config.cfg into
  // `host`'s configuration; false (reported) when the run cannot start: the folder is another
  // host's, or config.cfg is not a regular file (a device, a FIFO, a folder) nor a link to one.
  // Every later save goes into the folder taken here, even once it is moved.
  bool take(Host &host);
  // Starts this run's console.log; false (reported) when it cannot be made, or when it is not a
  // regular file or links to a file the host also writes, which it then leaves as it is.
  bool openConsoleLog();

  // A line the plug-in logged. A failure is reported when it starts and when it ends.
  void appendLog(std::string_view line);
  // A "writeconfig": the whole configuration, with every line of the file hostsim cannot read
  // kept in its place. Called from inside the plug-in's own call, so a failed write is
  // reported here and never thrown back into it.
  void save(const ConfigValues &values);

  // Writes the log lines that waited. False (reported) when a log line or the latest save did
  // not reach the disk.
  bool close();
  // What the run left on the disk ("config.cfg saved (3 saves this run); console.log complete"),
  // after `unloaded` ("the module was unloaded; ").
  [[nodiscard]] std::string savedSummary(bool unloaded) const;

  // Where a snapshot named `file` (a path inside the folder, as the script reader took it) is
  // written: the file it reaches through any links, when that is a .png inside the folder and
  // none of the host's own files; the reason otherwise.
  struct SnapshotTarget {
    std::filesystem::path path;
    std::string refusal;
  };
  [[nodiscard]] SnapshotTarget snapshotTarget(const std::string &file) const;
  // Whether `name` is a file the host keeps in the folder: config.cfg, a save's temporary file,
  // console.log, hostsim.lock, console_history.
  [[nodiscard]] static bool isHostFile(const std::string &name);

  [[nodiscard]] const std::filesystem::path &path() const { return folder_; }
  [[nodiscard]] std::filesystem::path configFile() const { return folder_ / "config.cfg"; }

private:
  void noteLogWrite(std::error_code failure);
  // What the disk holds of config.cfg now, for the end of the run.
  [[nodiscard]] std::string configOnDisk() const;

  std::filesystem::path folder_;
  RunOutput &output_;
  // Declared before the files, so that it is released last.
  platform::DataFolderLock lock_;
  LogFile consoleLog_;
  bool logFailing_ = false;
  // config.cfg's lines as they were read, so that every save keeps what hostsim cannot read.
  ConfigLayout configLayout_;
  std::size_t savesWritten_ = 0;
  // Saves since the last one that reached the disk, and why the latest failed.
  std::size_t failedSaves_ = 0;
  std::string saveProblem_;
};

} // namespace hostsim::cli
