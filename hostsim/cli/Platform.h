// What the command-line host needs to ask the platform, behind one small interface.
#pragma once

#include <filesystem>

namespace hostsim::cli {

// The running executable's own file, or an empty path when the platform cannot tell.
std::filesystem::path executableFile();

// Whether standard input is a terminal.
bool standardInputIsTerminal();

} // namespace hostsim::cli
