// Registers Velorim's profile with the battery, under the class name its export record gives.
#include "Profile.h"

namespace hostsim::validate::velorim {

namespace {

void addChecks(std::vector<Check> &checks) {
  addIdentityCheck(checks);
  addPersistenceChecks(checks);
  addEventStreamCheck(checks);
  addFirstThreeSecondsCheck(checks);
}

// Registering can only fail for want of memory, before main.
// NOLINTNEXTLINE(cert-err58-cpp,bugprone-throwing-static-initialization)
const ProfileRegistration registration("Velorim", &addChecks);

} // namespace

} // namespace hostsim::validate::velorim
