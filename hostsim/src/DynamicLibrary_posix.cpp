// The platform loader on POSIX systems.
#include <dlfcn.h>

#include "hostsim/Module.h"

namespace hostsim {

DynamicLibrary::DynamicLibrary(const std::filesystem::path &path) : path_(path) {
  // RTLD_LOCAL keeps each module's symbols to itself, as a host loading several would need.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char *reason = dlerror();
    throw ModuleError("cannot load module " + path.string() + ": " +
                      (reason != nullptr ? reason : "unknown reason"));
  }
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
}

void *DynamicLibrary::symbol(const char *name) const {
  return dlsym(handle_, name);
}

} // namespace hostsim
