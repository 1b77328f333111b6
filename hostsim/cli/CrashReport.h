// hostsim's own words for a crash under a run: the fatal signal (on Windows the exception nothing
// handled), the script line and the call into the plug-in under way, on standard error, before
// the process ends as the crash would have ended it (status 139 and the like from a shell; on
// Windows the exception's code).
#pragma once

#include <string_view>

namespace hostsim::cli {

// [main thread, once, before the module is loaded] From now on a crash is reported.
void reportCrashes();

// [main thread, before each script line] The line running now ("demo.session:24 goal"), kept
// ready for a report, which can only write what is already there.
void noteScriptLine(std::string_view where, std::string_view source) noexcept;

} // namespace hostsim::cli
