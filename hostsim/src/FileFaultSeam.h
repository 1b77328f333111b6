// The host's own writes ask the test seam (hostsim/FileFaults.h) whether they should fail; the
// platform's save asks it through the WriteFault it is given.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace hostsim::files {

// The error the test seam injects for a write of `file`, if any.
std::error_code injectedFault(const std::filesystem::path &file);
// Tells the test seam of a step of a flushed save (platform::SaveStepObserver).
void observedSaveStep(std::string_view step, const std::filesystem::path &file);
// The device a write of `file` goes to instead, or an empty path.
std::filesystem::path divertedTo(const std::filesystem::path &file);

} // namespace hostsim::files
