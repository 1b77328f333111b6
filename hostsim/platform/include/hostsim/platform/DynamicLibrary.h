// The platform's loader of shared libraries (dlopen, LoadLibrary), for the host's module loading
// (DynamicLibrary_posix.cpp, DynamicLibrary_win32.cpp).
#pragma once

#include <filesystem>
#include <string>

namespace hostsim::platform {

// Loads `path`; null when it cannot, with the loader's reason in `reason`.
[[nodiscard]] void *openLibrary(const std::filesystem::path &path, std::string &reason);
// The address of an exported name of a loaded library, or null.
[[nodiscard]] void *librarySymbol(void *library, const char *name);
// Unloads what openLibrary loaded; null is ignored.
void closeLibrary(void *library);
// Whether the image of the library at `path` is still mapped in this process (dlopen with
// RTLD_NOLOAD; GetModuleHandle on Windows), without loading it or keeping it loaded.
[[nodiscard]] bool libraryImageLoaded(const std::filesystem::path &path);

} // namespace hostsim::platform
