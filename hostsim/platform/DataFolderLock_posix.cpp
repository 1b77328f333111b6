// The data-folder lock on Linux and other POSIX systems: flock on the folder's own descriptor,
// and the lock file beside it holding the holder's process id for the message of a refused host.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "hostsim/platform/DataFolderLock.h"

namespace hostsim::platform {

namespace {

std::string reason(int code = errno) {
  return std::generic_category().message(code);
}

// flock, not fcntl's record locks: those of one process never conflict with each other, are
// dropped when any descriptor of the file closes, and cannot be taken on a folder.
bool lockAtOnce(int descriptor) {
  int locked = -1;
  do {
    locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

// The process id the holder wrote, or an empty text when it has not written it yet. The file is
// read without following a link and without waiting on a FIFO: it may be anything.
std::string holderOf(int directory) {
  const int descriptor =
      ::openat(directory, DataFolderLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return {};
  }
  struct stat status {};
  std::array<char, 32> buffer{};
  ssize_t count = -1;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    count = ::pread(descriptor, buffer.data(), buffer.size() - 1, 0);
  }
  ::close(descriptor);
  std::string text;
  for (ssize_t i = 0; i < count && buffer[static_cast<std::size_t>(i)] >= '0' &&
                      buffer[static_cast<std::size_t>(i)] <= '9';
       ++i) {
    text.push_back(buffer[static_cast<std::size_t>(i)]);
  }
  return text;
}

// Opens the lock file for writing the id, never through a link. One this process cannot write
// (a read-only file a umask made) is the host's own and is made again: the lock is the
// folder's, so the file's mode never stops a host that holds the folder.
int openLockFile(int directory, bool &created) {
  created = false;
  constexpr int Flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int descriptor = ::openat(directory, DataFolderLockName, Flags);
    if (descriptor >= 0 || (errno != ENOENT && errno != EACCES)) {
      return descriptor;
    }
    if (errno == EACCES) {
      struct stat status {};
      if (::fstatat(directory, DataFolderLockName, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
          ::unlinkat(directory, DataFolderLockName, 0) != 0) {
        errno = EACCES;
        return -1;
      }
    }
    const int made = ::openat(directory, DataFolderLockName, Flags | O_CREAT | O_EXCL, 0666);
    if (made >= 0) {
      created = true;
      return made;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

// The owner's read and write on a file the host made, whatever the umask took away.
void giveLockOwnerReadWrite(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && (status.st_mode & 0600U) != 0600U) {
    const bool changed = ::fchmod(descriptor, (status.st_mode & 07777U) | 0600U) == 0;
    (void)changed;
  }
}

bool sameFile(int first, int second) {
  struct stat one {};
  struct stat two {};
  return ::fstat(first, &one) == 0 && ::fstat(second, &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

} // namespace

DataFolderLock::~DataFolderLock() {
  if (handle_ >= 0) {
    // The id goes with the lock, so that the next refused host never names a process long gone.
    const bool emptied = ::ftruncate(handle_, 0) == 0;
    (void)emptied;
    ::close(handle_);
  }
  if (savedDirectory_ >= 0) {
    ::close(savedDirectory_);
  }
  if (directory_ >= 0) {
    ::close(directory_);
  }
}

bool DataFolderLock::acquire(const std::filesystem::path &folder, std::string &message) {
  const std::filesystem::path file = folder / DataFolderLockName;
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    message = "cannot lock the data folder " + folder.string() + ": " + reason();
    return false;
  }
  if (!lockAtOnce(directory)) {
    const bool held = errno == EWOULDBLOCK;
    const std::string why = reason();
    std::string holder = held ? holderOf(directory) : std::string();
    // A holder that took the lock a moment ago may not have written its id yet.
    for (int retry = 0; held && holder.empty() && retry < 20; ++retry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      holder = holderOf(directory);
    }
    ::close(directory);
    if (held) {
      message = "the data folder " + folder.string() + " is in use by another hostsim" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; one hostsim per data folder, so give this one another --data";
    } else {
      message = "cannot lock the data folder " + folder.string() + ": " + why;
    }
    return false;
  }

  bool created = false;
  const int descriptor = openLockFile(directory, created);
  auto refuse = [&](const std::string &why) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    ::close(directory);
    message = "cannot lock the data folder " + folder.string() + ": " + why;
    return false;
  };
  if (descriptor < 0) {
    if (errno == ELOOP) {
      return refuse(file.string() +
                    " is a symbolic link; hostsim writes its process id there and follows no "
                    "link to do it, so it leaves the folder as it is (remove the link)");
    }
    return refuse("cannot open " + file.string() + ": " + reason());
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return refuse("cannot look at " + file.string() + ": " + reason());
  }
  if (!S_ISREG(status.st_mode)) {
    return refuse(file.string() + " is not a regular file; hostsim leaves it as it is");
  }
  if (status.st_nlink != 1) {
    return refuse(file.string() + " has " + std::to_string(status.st_nlink) +
                  " names (a hard link to another file); hostsim writes its process id there, "
                  "so it leaves the folder as it is (remove the link)");
  }
  if (created) {
    giveLockOwnerReadWrite(descriptor);
  }
  // Only the holder writes the file, and only once it holds the folder; a failure here costs
  // only the refused host's message its process id.
  const std::string pid = std::to_string(::getpid()) + "\n";
  const bool written =
      ::ftruncate(descriptor, 0) == 0 &&
      ::pwrite(descriptor, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  (void)written;
  folder_ = folder;
  directory_ = directory;
  handle_ = descriptor;
  return true;
}

FileInFolder DataFolderLock::file(std::string_view name) const {
  return {directory_, std::string(name), folder_ / name};
}

bool DataFolderLock::holdSavedFile(std::string_view name, std::string &message) {
  const std::filesystem::path given = folder_ / name;
  int directory = directory_;
  std::filesystem::path shownFolder = folder_;
  std::string leaf(name);
  auto release = [&] {
    if (directory != directory_) {
      ::close(directory);
    }
  };
  // Each link is read where it lies, relative to its own folder, as the system would follow it.
  for (int hop = 0;; ++hop) {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlinkat(directory, leaf.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) {
        break;
      }
      message = "cannot follow " + given.string() + ": " + reason();
      release();
      return false;
    }
    if (hop == 40) {
      message = "cannot follow " + given.string() + ": " + reason(ELOOP);
      release();
      return false;
    }
    const std::filesystem::path to(std::string(buffer.data(), static_cast<std::size_t>(length)));
    const std::filesystem::path parent = to.parent_path();
    std::string next = to.filename().string();
    if (next.empty() || next == "." || next == "..") {
      // A link to a folder's own name ("dir/"): the file is a folder.
      message = "cannot read " + given.string() + ": it is a link to the folder " + to.string() +
                ", not a regular file; hostsim saves config.cfg only as a regular file, so it "
                "leaves it as it is";
      release();
      return false;
    }
    int nextDirectory = directory;
    if (!parent.empty()) {
      nextDirectory = ::openat(directory, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (nextDirectory < 0) {
        message = "cannot follow " + given.string() + " to " + to.string() + ": " + reason();
        release();
        return false;
      }
      release();
    }
    directory = nextDirectory;
    shownFolder = to.is_absolute() ? parent : shownFolder / parent;
    leaf = std::move(next);
  }
  const FileInFolder target{directory, leaf, shownFolder / leaf};
  std::error_code failure;
  const FileKind kind = kindOf(target, failure);
  if (failure) {
    message = "cannot look at " + target.shown.string() + ": " + failure.message();
    release();
    return false;
  }
  if (kind != FileKind::Missing && kind != FileKind::Regular) {
    message =
        "cannot read " + given.string() +
        (target.shown == given ? std::string(": it is ")
                               : ": it is a link to " + target.shown.string() + ", which is ") +
        kindName(kind) +
        ", not a regular file; hostsim reads and saves config.cfg only as a regular file, "
        "so it leaves it as it is";
    release();
    return false;
  }
  if (directory != directory_) {
    if (sameFile(directory, directory_)) {
      ::close(directory);
      directory = directory_;
    } else if (!lockAtOnce(directory)) {
      const bool held = errno == EWOULDBLOCK;
      const std::string why = reason();
      const std::string holder = held ? holderOf(directory) : std::string();
      message = held ? given.string() + " is a link to " + target.shown.string() +
                           ", in a folder another hostsim holds" +
                           (holder.empty() ? std::string() : " (process " + holder + ")") +
                           "; two hosts saving one config.cfg would lose one's goals"
                     : "cannot lock the folder of " + target.shown.string() + ": " + why;
      release();
      return false;
    } else {
      savedDirectory_ = directory;
    }
  }
  saved_ = {directory, leaf, shownFolder / leaf};
  return true;
}

} // namespace hostsim::platform
