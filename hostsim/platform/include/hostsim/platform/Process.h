// What a program asks the platform about its own process (Process_posix.cpp, Process_win32.cpp).
#pragma once

#include <filesystem>

namespace hostsim::platform {

// This process's id: it keeps apart the files of two processes that run at once.
[[nodiscard]] long processId();

// The running executable's own file, or an empty path when the platform cannot tell. The
// command finds its default module beside it, and the validator starts it again for a child.
[[nodiscard]] std::filesystem::path executableFile();

// Opens the null device on each of standard input, output and error that the process was started
// without, so that no file the program opens later takes that number and gets written as if it
// were standard output. [main-thread] First thing, before any file is opened.
void openMissingStandardStreams();

// Whether standard input is a terminal.
[[nodiscard]] bool standardInputIsTerminal();

} // namespace hostsim::platform
