// This process, as the platform tells it, on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "hostsim/platform/Process.h"

namespace hostsim::platform {

long processId() {
  return static_cast<long>(getpid());
}

std::filesystem::path executableFile() {
  std::error_code failure;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", failure);
  return failure ? std::filesystem::path() : file;
}

void openMissingStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lowest free number, which is this one: those below it are open by now.
    const int opened = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != stream) {
      ::dup2(opened, stream);
      ::close(opened);
    }
  }
}

bool standardInputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

} // namespace hostsim::platform
