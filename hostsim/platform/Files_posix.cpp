// The file layer's platform operations on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "hostsim/platform/Files.h"

namespace hostsim::platform {

namespace {

std::error_code lastError() {
  return {errno, std::generic_category()};
}

std::string octal(mode_t mode) {
  std::string text;
  for (int shift = 9; shift >= 0; shift -= 3) {
    text.push_back(static_cast<char>('0' + ((mode >> static_cast<unsigned>(shift)) & 7U)));
  }
  return text;
}

// Writes all of `text`, going on after a signal or a short write.
std::error_code writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(descriptor, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return lastError();
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

} // namespace

std::filesystem::path temporaryFor(const std::filesystem::path &target) {
  std::filesystem::path temporary = target;
  std::string suffix(".");
  suffix.append(std::to_string(::getpid()));
  suffix.append(".tmp");
  temporary += suffix;
  return temporary;
}

namespace {

// The owner's read and write on a file the host made, whatever the umask took away.
void giveOwnerReadWrite(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && (status.st_mode & 0600U) != 0600U) {
    const bool changed = ::fchmod(descriptor, (status.st_mode & 07777U) | 0600U) == 0;
    (void)changed;
  }
}

FileKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileKind::Regular;
  }
  if (S_ISLNK(mode)) {
    return FileKind::Link;
  }
  if (S_ISDIR(mode)) {
    return FileKind::Directory;
  }
  if (S_ISFIFO(mode)) {
    return FileKind::Fifo;
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return FileKind::Device;
  }
  return FileKind::Other;
}

// `onlyRegular`: the held folder's saves refuse anything but a regular file in the way; the
// save by path leaves that to the rename, which fails on a folder.
Failure replaceIn(const FileInFolder &target, std::string_view text, bool flush, WriteFault fault,
                  SaveStepObserver observe, bool onlyRegular) {
  const auto done = [observe](std::string_view step, const std::filesystem::path &file) {
    if (observe != nullptr) {
      observe(step, file);
    }
  };
  const int folder = static_cast<int>(target.folder);
  const char *name = target.name.c_str();
  // Mode 0666 less the umask for a new file, as any program's new file gets, and at least the
  // owner's read and write: a host that cannot write its own file again loses the next save.
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat existing {};
  if (::fstatat(folder, name, &existing, onlyRegular ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
    if (onlyRegular && !S_ISREG(existing.st_mode)) {
      return {"cannot save " + target.shown.string() + ", which is " +
                  kindName(kindOfMode(existing.st_mode)) + ", not a regular file",
              std::make_error_code(std::errc::operation_not_permitted)};
    }
    // Judged by the bits, not by access(): root passes every access test, and a file the user
    // made read-only is the user's word that it stays as it is.
    if ((existing.st_mode & 0222U) == 0) {
      return {"cannot save " + target.shown.string() + ", which has no write permission (mode " +
                  octal(existing.st_mode) + ")",
              std::make_error_code(std::errc::permission_denied)};
    }
    mode = existing.st_mode & 07777U;
    keepMode = true;
  } else if (errno != ENOENT) {
    return {"cannot look at " + target.shown.string(), lastError()};
  }

  const std::filesystem::path temporary = temporaryFor(target.shown);
  const std::string temporaryName = temporaryFor(target.name).string();
  ::unlinkat(folder, temporaryName.c_str(), 0);
  const int descriptor =
      ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<int>(mode));
  if (descriptor < 0) {
    return {"cannot write the temporary file " + temporary.string(), lastError()};
  }
  auto abandon = [&](std::string step, std::error_code reason) {
    ::close(descriptor);
    ::unlinkat(folder, temporaryName.c_str(), 0);
    return Failure{std::move(step), reason};
  };
  if (keepMode) {
    // The owner too, where this process may give it (root): a file root saves for a user stays
    // the user's. The mode is set after it, since a change of owner can clear set-id bits.
    if (::geteuid() == 0) {
      const bool owned = ::fchown(descriptor, existing.st_uid, existing.st_gid) == 0;
      (void)owned;
    }
    if (::fchmod(descriptor, mode) != 0) {
      return abandon("cannot give " + temporary.string() + " the mode of " + target.shown.string(),
                     lastError());
    }
  } else {
    giveOwnerReadWrite(descriptor);
  }
  if (const std::error_code injected = fault != nullptr ? fault(target.shown) : std::error_code()) {
    return abandon("cannot write the temporary file " + temporary.string(), injected);
  }
  if (const std::error_code failed = writeAll(descriptor, text)) {
    return abandon("cannot write the temporary file " + temporary.string(), failed);
  }
  if (flush) {
    if (::fsync(descriptor) != 0) {
      return abandon("cannot flush " + temporary.string() + " to the disk", lastError());
    }
    done("flush", temporary);
  }
  if (::close(descriptor) != 0) {
    const std::error_code failed = lastError();
    ::unlinkat(folder, temporaryName.c_str(), 0);
    return {"cannot write the temporary file " + temporary.string(), failed};
  }
  if (::renameat(folder, temporaryName.c_str(), folder, name) != 0) {
    const std::error_code failed = lastError();
    ::unlinkat(folder, temporaryName.c_str(), 0);
    return {"cannot replace " + target.shown.string(), failed};
  }
  if (!flush) {
    return {};
  }
  done("rename", target.shown);
  // The rename is only durable once the folder's entry is on the disk too.
  const std::filesystem::path shownFolder =
      target.shown.has_parent_path() ? target.shown.parent_path() : std::filesystem::path(".");
  if (::fsync(folder) != 0) {
    return {"cannot flush the folder " + shownFolder.string() + " to the disk", lastError()};
  }
  done("flush folder", shownFolder);
  return {};
}

} // namespace

FileKind kindOf(const FileInFolder &file, std::error_code &failure) {
  failure.clear();
  struct stat status {};
  if (::fstatat(static_cast<int>(file.folder), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    if (errno == ENOENT) {
      return FileKind::Missing;
    }
    failure = lastError();
    return FileKind::Other;
  }
  return kindOfMode(status.st_mode);
}

bool stillOnDisk(const FileInFolder &file) {
  struct stat folder {};
  struct stat status {};
  return ::fstat(static_cast<int>(file.folder), &folder) == 0 && folder.st_nlink > 0 &&
         ::fstatat(static_cast<int>(file.folder), file.name.c_str(), &status, 0) == 0;
}

Failure readWhole(const FileInFolder &file, std::string &text) {
  text.clear();
  // Without waiting on a FIFO and without following a link that came since the file was found.
  const int descriptor = ::openat(static_cast<int>(file.folder), file.name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) {
      return {};
    }
    return {"cannot read " + file.shown.string(), lastError()};
  }
  struct stat status {};
  // errno says why only when fstat failed: after a success it holds whatever came before.
  const bool unread = ::fstat(descriptor, &status) != 0;
  if (unread || !S_ISREG(status.st_mode)) {
    const std::error_code failed =
        unread ? lastError() : std::make_error_code(std::errc::operation_not_permitted);
    ::close(descriptor);
    return {"cannot read " + file.shown.string() + ", which is not a regular file", failed};
  }
  text.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      const std::error_code failed = lastError();
      ::close(descriptor);
      return {"cannot read " + file.shown.string(), failed};
    }
    if (count == 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return {};
}

Failure replaceWhole(const FileInFolder &target, std::string_view text, bool flush,
                     WriteFault fault, SaveStepObserver observe) {
  return replaceIn(target, text, flush, fault, observe, true);
}

Failure replaceWhole(const std::filesystem::path &target, std::string_view text, bool flush,
                     WriteFault fault, SaveStepObserver observe) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return {"cannot write the temporary file " + temporaryFor(target).string(), lastError()};
  }
  Failure failure = replaceIn({directory, target.filename().string(), target}, text, flush, fault,
                              observe, false);
  ::close(directory);
  return failure;
}

Failure openForAppend(const std::filesystem::path &file, FileHandle &handle) {
  const int descriptor =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    handle = -1;
    return {"cannot write " + file.string(), lastError()};
  }
  handle = descriptor;
  return {};
}

Failure openLog(const FileInFolder &file, const std::vector<FileInFolder> &others,
                FileHandle &handle) {
  handle = -1;
  const int folder = static_cast<int>(file.folder);
  // Opened without emptying and without waiting on a FIFO; emptied only once it is known to be a
  // regular file that is no other file of the host's.
  bool created = false;
  int descriptor =
      ::openat(folder, file.name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) {
    descriptor = ::openat(
        folder, file.name.c_str(),
        O_WRONLY | O_APPEND | O_NONBLOCK | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    created = descriptor >= 0;
  }
  if (descriptor < 0) {
    if (errno == ENXIO) {
      return {"cannot write " + file.shown.string() + ", which is a FIFO, not a regular file",
              lastError()};
    }
    return {"cannot write " + file.shown.string(), lastError()};
  }
  auto refuse = [&](std::string step) {
    ::close(descriptor);
    return Failure{std::move(step), std::make_error_code(std::errc::operation_not_permitted)};
  };
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const std::error_code failed = lastError();
    ::close(descriptor);
    return {"cannot look at " + file.shown.string(), failed};
  }
  if (!S_ISREG(status.st_mode)) {
    return refuse("cannot write " + file.shown.string() + ", which is " +
                  kindName(kindOfMode(status.st_mode)) + ", not a regular file");
  }
  for (const FileInFolder &other : others) {
    struct stat its {};
    if (::fstatat(static_cast<int>(other.folder), other.name.c_str(), &its, 0) == 0 &&
        its.st_dev == status.st_dev && its.st_ino == status.st_ino) {
      return refuse("cannot write " + file.shown.string() + ", which is a link to " +
                    other.shown.string() + "; hostsim empties " + file.name +
                    " at the start, so it leaves both as they are (remove the link)");
    }
  }
  if (created) {
    giveOwnerReadWrite(descriptor);
  } else if (::ftruncate(descriptor, 0) != 0) {
    const std::error_code failed = lastError();
    ::close(descriptor);
    return {"cannot empty " + file.shown.string(), failed};
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) {
    const bool blocking = ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
    (void)blocking;
  }
  handle = descriptor;
  return {};
}

std::error_code stillNamed(FileHandle handle) {
  struct stat status {};
  if (::fstat(static_cast<int>(handle), &status) != 0) {
    return lastError();
  }
  if (status.st_nlink == 0) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return {};
}

std::error_code writeSome(FileHandle handle, std::string_view text, std::size_t &written) {
  written = 0;
  while (written < text.size()) {
    const ssize_t count =
        ::write(static_cast<int>(handle), text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return lastError();
    }
    written += static_cast<std::size_t>(count);
  }
  return {};
}

void closeFile(FileHandle handle) {
  if (handle >= 0) {
    ::close(static_cast<int>(handle));
  }
}

} // namespace hostsim::platform
