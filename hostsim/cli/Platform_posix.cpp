// The platform queries of the command-line host on Linux and other POSIX systems.
#include <unistd.h>

#include <system_error>

#include "Platform.h"

namespace hostsim::cli {

std::filesystem::path executableFile() {
  std::error_code failure;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", failure);
  return failure ? std::filesystem::path() : file;
}

bool standardInputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

} // namespace hostsim::cli
