// What Tab offers at the console: session commands and their words, the module's variable and
// command names after "console ", and file names in the data folder after "snapshot ".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::cli {

// The whole words that can end `typed` (the line up to the cursor), sorted. `consoleNames` are
// the names the host's console knows now, `variableNames` those of them that are variables
// (what expect cvar and fault cvar take); files are looked up under `dataFolder`, folders
// offered with a '/' after them.
std::vector<std::string> completeConsoleLine(std::string_view typed,
                                             const std::vector<std::string> &consoleNames,
                                             const std::vector<std::string> &variableNames,
                                             const std::filesystem::path &dataFolder);

} // namespace hostsim::cli
