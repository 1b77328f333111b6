// The seam through which a test makes the host's disk fail: every write of config.cfg and of
// console.log asks it first, so a full disk and its recovery can be played without filling one;
// console.log's writes can be sent to a device that really refuses them; and the steps of a
// flushed save can be watched.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "hostsim/Export.h"

namespace hostsim {

// Called with the file about to be written; a non-zero error code fails that write with it, as
// the system would (std::errc::no_space_on_device for a full disk). An empty function, the
// default, fails nothing. [main-thread] Set it before the writes it is meant for.
using WriteFault = std::function<std::error_code(const std::filesystem::path &file)>;
HOSTSIM_API void injectWriteFaults(WriteFault fault);

// Told of each step of every flushed save of config.cfg once it is done: "flush" with the
// temporary file, "rename" with config.cfg, "flush folder" with its folder (not on Windows,
// where the rename is written through). An empty function, the default, is told nothing.
// [main-thread] Set it before the saves it is meant for.
using SaveStepObserver =
    std::function<void(std::string_view step, const std::filesystem::path &file)>;
HOSTSIM_API void observeSaveSteps(SaveStepObserver observer);

// The device the writes of console.log (the file given) go to instead, through the same system
// calls, so that the failure is the system's own: /dev/full refuses every write for want of
// space. An empty path diverts nothing; so does an empty function, the default.
// [main-thread] Set it before the writes it is meant for.
using WriteDiversion = std::function<std::filesystem::path(const std::filesystem::path &file)>;
HOSTSIM_API void divertWrites(WriteDiversion diversion);

// What a driver that writes the host's files itself (the command's data folder) asks before
// each write and tells after each step of a save, so that the seam sees those writes too.
HOSTSIM_API std::error_code injectedWriteFault(const std::filesystem::path &file);
HOSTSIM_API void savedStepDone(std::string_view step, const std::filesystem::path &file);

} // namespace hostsim
