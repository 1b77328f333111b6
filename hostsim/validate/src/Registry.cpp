// The battery's checks: the host checks this library adds and the profiles linked in, each
// ordered by the rank it declares.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "HostChecks.h"
#include "hostsim/validator/Profile.h"

namespace hostsim::validate {

namespace {

// Filled by static registrations before main, read after.
std::map<std::string, ProfileRegistration::AddChecks, std::less<>> &profiles() {
  static std::map<std::string, ProfileRegistration::AddChecks, std::less<>> registered;
  return registered;
}

std::vector<Check> hostChecks() {
  std::vector<Check> checks;
  addModuleChecks(checks);
  addLifecycleChecks(checks);
  addHostEventStreamCheck(checks);
  addConfigCrashCheck(checks);
  return checks;
}

// Every check added runs: the order comes from the checks themselves, not from a list that a
// new one could be left out of.
std::vector<Check> ranked(std::vector<Check> checks) {
  // A plain sort: no two checks compare equal but two of one name, which fail below either
  // way (and libstdc++'s stable sort goes through get_temporary_buffer, deprecated in C++20).
  std::sort(checks.begin(), checks.end(), [](const Check &a, const Check &b) {
    return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
  });
  for (std::size_t i = 1; i < checks.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (checks[i].name == checks[j].name) {
        throw std::logic_error("two checks are named " + checks[i].name);
      }
    }
  }
  return checks;
}

void addProfile(const std::string &name, ProfileRegistration::AddChecks add,
                std::vector<Check> &checks) {
  std::vector<Check> added;
  add(added);
  for (Check &check : added) {
    check.profile = name;
    checks.push_back(std::move(check));
  }
}

} // namespace

ProfileRegistration::ProfileRegistration(const char *name, AddChecks add) {
  profiles().emplace(name, add);
}

std::vector<std::string> profileNames() {
  std::vector<std::string> names;
  for (const auto &[name, add] : profiles()) {
    names.push_back(name);
  }
  return names;
}

std::vector<Check> batteryChecks(std::string_view profile) {
  std::vector<Check> checks = hostChecks();
  const auto found = profiles().find(profile);
  if (found != profiles().end()) {
    addProfile(found->first, found->second, checks);
  }
  return ranked(std::move(checks));
}

std::vector<Check> everyCheck() {
  std::vector<Check> checks = ranked(hostChecks());
  for (const auto &[name, add] : profiles()) {
    std::vector<Check> profile;
    addProfile(name, add, profile);
    for (Check &check : ranked(std::move(profile))) {
      checks.push_back(std::move(check));
    }
  }
  return checks;
}

} // namespace hostsim::validate
