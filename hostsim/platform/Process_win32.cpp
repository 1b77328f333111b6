// This process, as the platform tells it, on Windows.
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "hostsim/platform/Process.h"

namespace hostsim::platform {

long processId() {
  return static_cast<long>(GetCurrentProcessId());
}

std::filesystem::path executableFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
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

} // namespace hostsim::platform
