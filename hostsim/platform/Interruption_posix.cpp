// Close requests on Linux and other POSIX systems: SIGINT, SIGTERM and SIGHUP set a flag that
// the session reads between host events.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "hostsim/platform/Interruption.h"

namespace hostsim::platform {

namespace {

volatile sig_atomic_t requested = 0;

void onCloseRequest(int signal) {
  if (requested != 0) {
    // The close that the first request started is taking too long for the person asking: end
    // as the signal's default would, at once.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  requested = signal;
}

} // namespace

void watchForInterruptions() {
  static std::atomic<bool> watching{false};
  if (watching.exchange(true)) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = onCloseRequest;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a prompt waiting for a line returns at the signal instead of waiting on.
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int interruption() {
  return static_cast<int>(requested);
}

int interruptedStatus(int signal) {
  return 128 + signal;
}

std::string interruptionName(int signal) {
  switch (signal) {
  case SIGINT:
    return "SIGINT";
  case SIGTERM:
    return "SIGTERM";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "signal " + std::to_string(signal);
  }
}

void interruptedCloseComplete() {}

} // namespace hostsim::platform
