// Velorim's profile: the checks that know what the module means (its tiles, counts, attempts and
// overlay, the first three seconds, the saved texts), one group per source file.
#pragma once

#include <vector>

#include "hostsim/validator/Profile.h"

namespace hostsim::validate::velorim {

void addIdentityCheck(std::vector<Check> &checks);
void addEventStreamCheck(std::vector<Check> &checks);
void addFirstThreeSecondsCheck(std::vector<Check> &checks);
void addPersistenceChecks(std::vector<Check> &checks);

} // namespace hostsim::validate::velorim
