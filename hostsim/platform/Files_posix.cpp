// The file layer's platform operations on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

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

Failure replaceWhole(const std::filesystem::path &target, std::string_view text, bool flush,
                     WriteFault fault, SaveStepObserver observe) {
  const auto done = [observe](std::string_view step, const std::filesystem::path &file) {
    if (observe != nullptr) {
      observe(step, file);
    }
  };
  // Mode 0666 less the umask for a new file, as any program's new file gets.
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    // Judged by the bits, not by access(): root passes every access test, and a file the user
    // made read-only is the user's word that it stays as it is.
    if ((existing.st_mode & 0222U) == 0) {
      return {"cannot save " + target.string() + ", which has no write permission (mode " +
                  octal(existing.st_mode) + ")",
              std::make_error_code(std::errc::permission_denied)};
    }
    mode = existing.st_mode & 07777U;
    keepMode = true;
  } else if (errno != ENOENT) {
    return {"cannot look at " + target.string(), lastError()};
  }

  const std::filesystem::path temporary = temporaryFor(target);
  ::unlink(temporary.c_str());
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<int>(mode));
  if (descriptor < 0) {
    return {"cannot write the temporary file " + temporary.string(), lastError()};
  }
  auto abandon = [&](std::string step, std::error_code reason) {
    ::close(descriptor);
    ::unlink(temporary.c_str());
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
      return abandon("cannot give " + temporary.string() + " the mode of " + target.string(),
                     lastError());
    }
  }
  if (const std::error_code injected = fault != nullptr ? fault(target) : std::error_code()) {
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
    ::unlink(temporary.c_str());
    return {"cannot write the temporary file " + temporary.string(), failed};
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::error_code failed = lastError();
    ::unlink(temporary.c_str());
    return {"cannot replace " + target.string(), failed};
  }
  if (!flush) {
    return {};
  }
  done("rename", target);
  // The rename is only durable once the folder's entry is on the disk too.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return {"cannot flush the folder " + folder.string() + " to the disk", lastError()};
  }
  const bool synced = ::fsync(directory) == 0;
  const std::error_code failed = synced ? std::error_code() : lastError();
  ::close(directory);
  if (!synced) {
    return {"cannot flush the folder " + folder.string() + " to the disk", failed};
  }
  done("flush folder", folder);
  return {};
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
