// The platform loader on POSIX systems.
#include <dlfcn.h>

#include "hostsim/platform/DynamicLibrary.h"

namespace hostsim::platform {

void *openLibrary(const std::filesystem::path &path, std::string &reason) {
  // RTLD_LOCAL keeps each module's symbols to itself, as a host loading several would need.
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    reason = why != nullptr ? why : "unknown reason";
  }
  return library;
}

void *librarySymbol(void *library, const char *name) {
  return dlsym(library, name);
}

void closeLibrary(void *library) {
  if (library != nullptr) {
    dlclose(library);
  }
}

bool libraryImageLoaded(const std::filesystem::path &path) {
  // Finds a loaded image only, and takes a reference to it that must be given back.
  void *const library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    return false;
  }
  dlclose(library);
  return true;
}

} // namespace hostsim::platform
