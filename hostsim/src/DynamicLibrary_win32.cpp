// The platform loader on Windows.
#include <windows.h>

#include <string>

#include "hostsim/Module.h"

namespace hostsim {

namespace {

std::string lastErrorText() {
  // The code is read before anything else because later system calls can overwrite the thread's
  // last error.
  const DWORD code = GetLastError();
  char *buffer = nullptr;
  // With the allocate flag the system stores a new buffer's address through this argument, hence
  // the cast of a pointer to a pointer.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
  std::string text = length > 0 ? std::string(buffer, length) : "error " + std::to_string(code);
  LocalFree(buffer);
  // System messages usually end in a line break, which would split the ModuleError text: "Not
  // found.\r\n" becomes "Not found.".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

} // namespace

DynamicLibrary::DynamicLibrary(const std::filesystem::path &path) : path_(path) {
  handle_ = LoadLibraryW(path.c_str());
  if (handle_ == nullptr) {
    throw ModuleError("cannot load module " + path.string() + ": " + lastErrorText());
  }
}

// A constructor that throws never leads here.
DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle_));
  }
}

void *DynamicLibrary::symbol(const char *name) const {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

} // namespace hostsim
