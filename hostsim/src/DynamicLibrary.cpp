// A module loaded with the platform's loader, with the host's message when it cannot be.
#include "hostsim/platform/DynamicLibrary.h"

#include "hostsim/Module.h"

namespace hostsim {

DynamicLibrary::DynamicLibrary(const std::filesystem::path &path) : path_(path) {
  std::string reason;
  handle_ = platform::openLibrary(path, reason);
  if (handle_ == nullptr) {
    throw ModuleError("cannot load module " + path.string() + ": " + reason);
  }
}

DynamicLibrary::~DynamicLibrary() {
  platform::closeLibrary(handle_);
}

void *DynamicLibrary::symbol(const char *name) const {
  return platform::librarySymbol(handle_, name);
}

} // namespace hostsim
