// Appending the console log to console.log, keeping what a failed write could not put there.
#include "hostsim/LogFile.h"

#include "FileFaultSeam.h"
#include "hostsim/platform/Files.h"

namespace hostsim {

LogFile::~LogFile() {
  platform::closeFile(handle_);
}

bool LogFile::open(const std::filesystem::path &file, std::string &message) {
  platform::closeFile(handle_);
  waiting_.clear();
  file_ = file;
  const platform::Failure failure = platform::openForAppend(file, handle_);
  if (failure) {
    message = failure.step + ": " + failure.reason.message();
    return false;
  }
  return true;
}

void LogFile::adopt(const std::filesystem::path &file, std::intptr_t handle) {
  platform::closeFile(handle_);
  waiting_.clear();
  file_ = file;
  handle_ = handle;
}

std::error_code LogFile::append(std::string_view line) {
  waiting_.append(line);
  waiting_.push_back('\n');
  return flushWaiting();
}

std::error_code LogFile::flushWaiting() {
  if (waiting_.empty()) {
    return {};
  }
  if (handle_ < 0) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  }
  if (const std::error_code fault = files::injectedFault(file_)) {
    return fault;
  }
  // A write into a file no folder names any more succeeds and reaches no one.
  if (const std::error_code gone = platform::stillNamed(handle_)) {
    return gone;
  }
  platform::FileHandle handle = handle_;
  platform::FileHandle diverted = -1;
  if (const std::filesystem::path device = files::divertedTo(file_); !device.empty()) {
    if (const platform::Failure failure = platform::openForAppend(device, diverted)) {
      return failure.reason;
    }
    handle = diverted;
  }
  std::size_t written = 0;
  const std::error_code failed = platform::writeSome(handle, waiting_, written);
  platform::closeFile(diverted);
  // Only what reached the file leaves; the rest goes first at the next try.
  waiting_.erase(0, written);
  return failed;
}

} // namespace hostsim
