// The host's own writes ask the test seam (hostsim/FileFaults.h) whether they should fail; the
// platform's save asks it through the WriteFault it is given.
#pragma once

#include <filesystem>
#include <system_error>

namespace hostsim::files {

// The error the test seam injects for a write of `file`, if any.
std::error_code injectedFault(const std::filesystem::path &file);

} // namespace hostsim::files
