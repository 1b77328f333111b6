// What a program asks the platform about its own process (Process_posix.cpp, Process_win32.cpp).
#pragma once

#include <filesystem>

namespace hostsim::platform {

// This process's id: it keeps apart the files of two processes that run at once.
[[nodiscard]] long processId();

// The running executable's own file, or an empty path when the platform cannot tell. The
// command finds its default module beside it, and the validator starts it again for a child.
[[nodiscard]] std::filesystem::path executableFile();

// Whether standard input is a terminal.
[[nodiscard]] bool standardInputIsTerminal();

} // namespace hostsim::platform
