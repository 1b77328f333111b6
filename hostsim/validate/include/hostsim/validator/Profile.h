// How a plug-in's profile joins the battery, and how the battery is read back: the host checks
// with the profile a module's record names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostsim/validator/Check.h"

namespace hostsim::validate {

// A plug-in's profile: the checks that know what its module means. A static object of this type
// in the profile's sources registers it, so that linking them in is all a build does to offer it.
class ProfileRegistration {
public:
  using AddChecks = void (*)(std::vector<Check> &checks);
  ProfileRegistration(const char *name, AddChecks add);
};

// The names of the profiles built in, sorted.
std::vector<std::string> profileNames();

// The host checks and, when one is built in, the checks of the profile named `profile`, in the
// order they run; throws std::logic_error when two share a name.
std::vector<Check> batteryChecks(std::string_view profile);
// The host checks and every profile's, in that order: what --list shows.
std::vector<Check> everyCheck();

} // namespace hostsim::validate
