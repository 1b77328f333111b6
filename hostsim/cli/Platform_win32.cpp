// The platform queries of the command-line host on Windows.
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "Platform.h"

namespace hostsim::cli {

std::filesystem::path executableFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    // A path that does not fit comes back cut, with a length equal to the buffer's size, so only a
    // shorter length means the whole path; otherwise the buffer doubles, 260 to 520, and asks
    // again.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool standardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

} // namespace hostsim::cli
