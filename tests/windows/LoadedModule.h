// Velorim.dll loaded with the Windows loader itself, LoadLibraryW and GetProcAddress, as the game's
// host loads it; usable by the module suite's shared record and instance checks.
#pragma once

#include <windows.h>

#include <cstring>
#include <filesystem>

#include "module/ExportRecordChecks.h"

namespace velorim::windows {

// The module the build made. ctest runs this suite under Wine, where a path from the build
// machine's root resolves on Wine's Z: drive, which maps that root.
inline std::filesystem::path builtModulePath() {
  return VELORIM_MODULE_PATH;
}

class LoadedModule final : public moduletest::OpenedModule {
public:
  LoadedModule() : handle_(LoadLibraryW(builtModulePath().c_str())) {}
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;
  ~LoadedModule() override {
    if (handle_ != nullptr) {
      FreeLibrary(handle_);
    }
  }

  [[nodiscard]] bool loaded() const { return handle_ != nullptr; }

  [[nodiscard]] void *symbol(const char *name) const override {
    // GetProcAddress gives every export, data too, as a function address.
    const FARPROC address = GetProcAddress(handle_, name);
    void *data = nullptr;
    static_assert(sizeof data == sizeof address);
    // Copied, not cast: a cast between data and function pointers is only conditionally
    // supported.
    // NOLINTNEXTLINE(bugprone-bitwise-pointer-cast)
    std::memcpy(static_cast<void *>(&data), static_cast<const void *>(&address), sizeof data);
    return data;
  }

private:
  HMODULE handle_;
};

} // namespace velorim::windows
