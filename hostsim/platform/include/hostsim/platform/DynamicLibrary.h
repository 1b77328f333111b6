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

} // namespace hostsim::platform
