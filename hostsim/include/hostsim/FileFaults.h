// The seam through which a test makes the host's disk fail: every write of config.cfg and of
// console.log asks it first, so a full disk and its recovery can be played without filling one.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "hostsim/Export.h"

namespace hostsim {

// Called with the file about to be written; a non-zero error code fails that write with it, as
// the system would (std::errc::no_space_on_device for a full disk). An empty function, the
// default, fails nothing. [main-thread] Set it before the writes it is meant for.
using WriteFault = std::function<std::error_code(const std::filesystem::path &file)>;
HOSTSIM_API void injectWriteFaults(WriteFault fault);

} // namespace hostsim
