// Close requests on Windows: the console control events, given the numbers of the POSIX signals
// they stand for (Ctrl-C and Ctrl-Break as SIGINT, closing the console, logoff and shutdown as
// SIGHUP), so a run ends with the same statuses on both systems.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <string>

#include "hostsim/platform/Interruption.h"

namespace hostsim::platform {

namespace {

constexpr int SignalHangUp = 1;
constexpr int SignalInterrupt = 2;
constexpr int SignalTerminate = 15;

std::atomic<int> requested{0};
HANDLE closeDone = nullptr;

BOOL WINAPI onControlEvent(DWORD event) {
  int signal = SignalInterrupt;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    signal = SignalHangUp;
  }
  int none = 0;
  if (!requested.compare_exchange_strong(none, signal)) {
    // A second request during the close: end at once.
    ExitProcess(static_cast<UINT>(interruptedStatus(requested.load())));
  }
  if (signal == SignalHangUp) {
    // The system ends the process when this returns: hold it until the close is complete (the
    // system gives it a few seconds).
    WaitForSingleObject(closeDone, INFINITE);
  }
  return TRUE;
}

} // namespace

void watchForInterruptions() {
  static std::atomic<bool> watching{false};
  if (watching.exchange(true)) {
    return;
  }
  closeDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

int interruption() {
  return requested.load();
}

int interruptedStatus(int signal) {
  return 128 + signal;
}

std::string interruptionName(int signal) {
  switch (signal) {
  case SignalInterrupt:
    return "Ctrl-C";
  case SignalTerminate:
    return "a request to end";
  case SignalHangUp:
    return "the console closing";
  default:
    return "signal " + std::to_string(signal);
  }
}

void interruptedCloseComplete() {
  if (closeDone != nullptr) {
    SetEvent(closeDone);
  }
}

} // namespace hostsim::platform
