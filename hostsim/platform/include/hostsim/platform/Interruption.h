// The requests to close that reach a running host from outside: SIGINT, SIGTERM and SIGHUP on
// POSIX, the console control events on Windows. A host closes as a game does when asked: at the
// next point between host events it unloads the module, which saves, and only then ends, so a
// Ctrl-C costs no progress.
#pragma once

#include <string>

namespace hostsim::platform {

// Starts listening for the requests, once per process. A second request while the first one's
// close runs ends the process at once. SIGPIPE is ignored from then on: a reader of standard
// output that goes away ends the echo, not the session.
void watchForInterruptions();

// The request that came, as its POSIX signal number (SIGINT for Ctrl-C on Windows too); 0 while
// none has. [any thread] Cheap enough to ask between every two host events.
int interruption();

// The exit status of a run ended by the request (128 + its signal number) and its name.
int interruptedStatus(int signal);
std::string interruptionName(int signal);

// The close is complete: a platform that holds the process for the close (Windows, on closing
// the console window) may let it end now.
void interruptedCloseComplete();

} // namespace hostsim::platform
