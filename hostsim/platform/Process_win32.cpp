// This process, as the platform tells it, on Windows.
#include <fcntl.h>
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
    // A path that does not fit is cut and the returned length equals the buffer's size, so only a
    // smaller length means the whole path.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // Tries again with twice the room: 260 characters, then 520, then 1040.
    buffer.resize(buffer.size() * 2);
  }
}

void openMissingStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (_get_osfhandle(stream) != -1) {
      continue;
    }
    const int opened = _open("NUL", stream == 0 ? _O_RDONLY : _O_WRONLY);
    // When the null device already landed on `stream` it must stay open; otherwise it is copied
    // there and the spare descriptor closed.
    if (opened >= 0 && opened != stream) {
      _dup2(opened, stream);
      _close(opened);
    }
  }
}

bool standardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

} // namespace hostsim::platform
