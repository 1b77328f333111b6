// The host checks, which hold for any module built against the host interface: one group per
// source file, added to every battery before a profile's.
#pragma once

#include <vector>

#include "hostsim/validator/Check.h"

namespace hostsim::validate {

// The groups of host checks, one source file each.
void addModuleChecks(std::vector<Check> &checks);
void addLifecycleChecks(std::vector<Check> &checks);
void addHostEventStreamCheck(std::vector<Check> &checks);
void addConfigCrashCheck(std::vector<Check> &checks);

} // namespace hostsim::validate
