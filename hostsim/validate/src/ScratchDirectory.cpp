// The checks' scratch folders.
#include "hostsim/validator/ScratchDirectory.h"

#include <string>
#include <system_error>

#include "hostsim/platform/Process.h"

namespace hostsim::validate {

// Makes an empty folder under the system's temporary directory and removes it with the object. Two
// live objects in one process with equal purpose, seed and salt would share a path, and the second
// would empty the first's folder.
ScratchDirectory::ScratchDirectory(const CheckContext &context, std::string_view purpose,
                                   std::uint64_t salt)
    : path_(std::filesystem::temp_directory_path() /
            ("hostsim-validate-" + std::string(purpose) + "-" +
             std::to_string(context.options.seed) + "-" + std::to_string(salt) + "-" +
             std::to_string(hostsim::platform::processId()))) {
  std::error_code ignored;
  // Process ids get reused, so a folder an ended run left behind can have this same name.
  std::filesystem::remove_all(path_, ignored);
  // Without an error code this throws filesystem_error, so no object exists without its folder.
  std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The throwing overload would end the process here, as destructors are noexcept by default.
  std::filesystem::remove_all(path_, ignored);
}

} // namespace hostsim::validate
