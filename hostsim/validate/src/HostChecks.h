// The host checks, which hold for any module built against the host interface: one group per
// source file, added to every battery before a profile's.
#pragma once

#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "hostsim/validator/Check.h"

namespace hostsim::validate {

// The groups of host checks, one source file each.
void addModuleChecks(std::vector<Check> &checks);
void addLifecycleChecks(std::vector<Check> &checks);
void addHostEventStreamCheck(std::vector<Check> &checks);
void addConfigCrashCheck(std::vector<Check> &checks);

// "CVarWrapper 2, GameWrapper 1, ..." and "2 hooks, 1 drawables, 0 commands, 3 timeouts", for
// reports of what a module holds.
inline std::string describe(const LiveWrappers &w) {
  std::string text;
  for (const WrapperKind kind : WrapperKinds) {
    if (!text.empty()) {
      text += ", ";
    }
    text.append(wrapperKindName(kind)).append(1, ' ').append(std::to_string(w[kind]));
  }
  return text;
}

inline std::string describe(const Registrations &r) {
  return std::to_string(r.hooks) + " hooks, " + std::to_string(r.drawables) + " drawables, " +
         std::to_string(r.commands) + " commands, " + std::to_string(r.pendingTimeouts) +
         " timeouts";
}

} // namespace hostsim::validate
