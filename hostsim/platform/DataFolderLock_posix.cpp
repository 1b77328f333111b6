// The data-folder lock on Linux and other POSIX systems: flock on the lock file, which holds
// the holder's process id for the message of a refused host.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>

#include "hostsim/platform/DataFolderLock.h"

namespace hostsim::platform {

namespace {

std::string reason() {
  return std::generic_category().message(errno);
}

// The process id the holder wrote, or an empty text when it has not written it yet.
std::string holderOf(int descriptor) {
  std::array<char, 32> buffer{};
  const ssize_t count = ::pread(descriptor, buffer.data(), buffer.size() - 1, 0);
  std::string text;
  for (ssize_t i = 0; i < count && buffer[static_cast<std::size_t>(i)] >= '0' &&
                      buffer[static_cast<std::size_t>(i)] <= '9';
       ++i) {
    text.push_back(buffer[static_cast<std::size_t>(i)]);
  }
  return text;
}

} // namespace

DataFolderLock::~DataFolderLock() {
  if (handle_ >= 0) {
    // The id goes with the lock, so that the next refused host never names a process long gone.
    const bool emptied = ::ftruncate(handle_, 0) == 0;
    (void)emptied;
    ::close(handle_);
  }
}

bool DataFolderLock::acquire(const std::filesystem::path &folder, std::string &message) {
  const std::filesystem::path file = folder / DataFolderLockName;
  // flock, not fcntl's record locks: those of one process never conflict with each other and
  // are dropped when any descriptor of the file closes.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    message = "cannot lock the data folder " + folder.string() + ": cannot open " + file.string() +
              ": " + reason();
    return false;
  }
  int locked = -1;
  do {
    locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool held = errno == EWOULDBLOCK;
    const std::string why = reason();
    std::string holder = held ? holderOf(descriptor) : std::string();
    // A holder that took the lock a moment ago may not have written its id yet.
    for (int retry = 0; held && holder.empty() && retry < 20; ++retry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      holder = holderOf(descriptor);
    }
    ::close(descriptor);
    if (held) {
      message = "the data folder " + folder.string() + " is in use by another hostsim" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; one hostsim per data folder, so give this one another --data";
    } else {
      message = "cannot lock the data folder " + folder.string() + ": " + why;
    }
    return false;
  }
  // Only the holder writes the file, and only once it holds it; a failure here costs only the
  // refused host's message its process id.
  const std::string pid = std::to_string(::getpid()) + "\n";
  const bool written =
      ::ftruncate(descriptor, 0) == 0 &&
      ::pwrite(descriptor, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  (void)written;
  handle_ = descriptor;
  return true;
}

} // namespace hostsim::platform
