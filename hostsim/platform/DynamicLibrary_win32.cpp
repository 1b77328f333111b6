// The platform loader on Windows.
#include <windows.h>

#include <string>

#include "hostsim/platform/DynamicLibrary.h"

namespace hostsim::platform {

namespace {

std::string lastErrorText() {
  // Read before anything else here, since a later system call can overwrite the thread's error
  // code.
  const DWORD code = GetLastError();
  char *buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so LocalFree has to give it back. IGNORE_INSERTS leaves placeholders such as %1
  // alone, as no arguments are passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
  // When no text is found, buffer stays null, which LocalFree accepts, and code 126 would read
  // "error 126".
  std::string text = length > 0 ? std::string(buffer, length) : "error " + std::to_string(code);
  LocalFree(buffer);
  // System messages usually end in a line break, which would split the message they are put into.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

} // namespace

void *openLibrary(const std::filesystem::path &path, std::string &reason) {
  HMODULE library = LoadLibraryW(path.c_str());
  if (library == nullptr) {
    reason = lastErrorText();
  }
  return static_cast<void *>(library);
}

void *librarySymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void *library) {
  if (library != nullptr) {
    FreeLibrary(static_cast<HMODULE>(library));
  }
}

bool libraryImageLoaded(const std::filesystem::path &path) {
  // No reference is taken: the answer is only whether the image is there.
  return GetModuleHandleW(path.c_str()) != nullptr;
}

} // namespace hostsim::platform
