// Child processes, for the validator (a copy of this program that runs one job and may crash, hang
// or be killed) and for the live tests (the programs a person would run): one process type,
// started either way (ChildProcess_posix.cpp: posix_spawn and fork; ChildProcess_win32.cpp:
// CreateProcess, this program started again for a copy).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::platform {

// How a child ended.
struct ChildEnding {
  // It ended by itself, with `status`.
  bool exited = false;
  int status = 0;
  // Else what ended it: the POSIX signal, or on Windows the code of the exception nothing
  // handled, or the status `killHard` gives (see isHardKill).
  int signal = 0;
};

// What a copy's body sends its parent, as it goes.
using SendBytes = std::function<void(std::string_view bytes)>;
// The work a copy of this program does with the bytes its parent gave it; its result is the
// copy's exit status.
using CopyBody = int (*)(std::string_view input, const SendBytes &send);

class ChildProcess {
public:
  struct Options {
    // "NAME=VALUE" replacing or adding to this process's environment.
    std::vector<std::string> environment;
    // Standard input from a pipe that `write` feeds (else the null device).
    bool pipeInput = false;
    // Standard output and error into this file (else the null device).
    std::optional<std::filesystem::path> output;
    // A pipe whose write end the child gets as this descriptor number, which `readReportLine`
    // and `readSome` read. Standard output (1) takes it in place of `output`; on Windows, which
    // hands a child no numbered descriptors, 1 is the only one a child can be started with.
    std::optional<int> reportDescriptor;
  };

  // No child.
  ChildProcess();
  // Starts the program `arguments[0]`, looked up on PATH, with the rest as its arguments;
  // `started()` says whether it could be.
  ChildProcess(const std::vector<std::string> &arguments, const Options &options);
  ChildProcess(ChildProcess &&other) noexcept;
  ChildProcess &operator=(ChildProcess &&other) noexcept;
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  // A child still running is asked to end (SIGTERM; on Windows it is ended at once), and killed
  // when it has not within 5 s.
  ~ChildProcess();

  // A copy of this process that runs `body` on `input` and ends with its status, what it sends
  // coming back to `readSome`: on POSIX a fork that runs it at once; on Windows this program
  // started again with `marker` as its first argument, whose main hands it to `serveCopy`. A
  // `closable` copy can be asked to close (`askToClose`). Throws std::runtime_error when no copy
  // can be started.
  static ChildProcess startCopy(std::string_view marker, std::string_view input, CopyBody body,
                                bool closable);

  [[nodiscard]] bool started() const;
  // Writes all of `text` to the child's standard input, as far as the child takes it.
  void write(std::string_view text) const;
  // Adds what the child sends within `timeout` to `into`; false once the child has closed its
  // end (when it ends, and everything it sent has been read).
  bool readSome(std::string &into, std::chrono::milliseconds timeout);
  // What the child sends up to the next newline, within `limit`.
  std::optional<std::string> readReportLine(std::chrono::milliseconds limit);

  // Whether it has ended; how, once it has (without waiting).
  [[nodiscard]] bool hasEnded();
  // How it ended, once it ends within `limit`.
  std::optional<ChildEnding> waitForEnd(std::chrono::milliseconds limit);
  // Waits as long as it takes.
  ChildEnding wait();
  // The exit status once it ends within `limit` (-1 when a signal ended it); none while running.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  // Kills it at once (no chance to clean up) and waits for it; how it ended, which is its own
  // ending when it had already ended.
  ChildEnding killHard();
  // Asks it to close as a person's Ctrl-C asks a host: SIGINT, or on Windows the event a
  // closable copy watches (a console's Ctrl-C would reach every process on it).
  void askToClose();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// [first thing in main] When this process was started as a copy with `marker`, runs `body` on
// the input it was given and ends the process (returning the status to exit with only when it
// was started wrongly); empty when it was not, and from then on `copiesAvailable()`. On POSIX,
// where copies are forks, always empty.
std::optional<int> serveCopy(int argc, char **argv, std::string_view marker, CopyBody body);

// Whether copies can be started here: always on POSIX; on Windows only in a program whose main
// calls serveCopy, since any other would run its own main again in each copy.
[[nodiscard]] bool copiesAvailable();

// In a copy: from now on `askToClose` asks it to close instead of ending it; and whether it has
// been asked.
void watchCloseRequests();
[[nodiscard]] bool closeRequested();

// In a copy: from now on a crash (a fatal signal; on Windows an exception nothing handled) first
// sends the parent what `last` gives, then ends the copy as it would have ended. `last` runs in
// the signal handler or the exception filter, so it may only copy bytes already made.
using CrashBytes = std::string_view (*)() noexcept;
void sendOnCrash(CrashBytes last);

// Whether `signal` is what `killHard` gives.
[[nodiscard]] bool isHardKill(int signal);
// "signal 11 (Segmentation fault)" or "exception 0xC0000005 (access violation)" for reports.
[[nodiscard]] std::string signalName(int signal);

// Runs `arguments` to its end with `environment` added ("NAME=VALUE"), and gives its exit status
// (-1 when a signal ended it or it could not start) and standard output.
struct Finished {
  int status = -1;
  std::string out;
};
Finished runToEnd(const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment = {});

// Whether `program` is found on PATH.
[[nodiscard]] bool onPath(const std::string &program);

} // namespace hostsim::platform
