// This process, as the platform tells it, on Linux and other POSIX systems.
#include <unistd.h>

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

bool standardInputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

} // namespace hostsim::platform
