// The validator's checks in child processes: a job run in a copy of this program (a fork on
// POSIX, this program started again on Windows, which hands the job to `serveChildJob`), through
// the platform's one child-process layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/validator/ChildJob.h"
#include "hostsim/validator/TimeLimit.h"

namespace hostsim::validate {

// Whether checks can run in child processes here; where not, the battery runs in process. On
// Windows only a program that serves child jobs (see hostsim/Validate.h) has them: any other
// would run its own main again in each child.
[[nodiscard]] bool childProcessesAvailable();

struct ChildResult {
  enum class Kind : std::uint8_t {
    // The child sent its answer and exited with status 0.
    Answered,
    // The child ended by a signal (POSIX) or an exception nothing handled (Windows).
    Crashed,
    // No answer within the time allowed; the child was killed.
    TimedOut,
    // The child exited without a complete answer, or with a status other than 0.
    Silent,
    Unavailable,
  };
  Kind kind = Kind::Unavailable;
  int signal = 0;
  int exitStatus = 0;
  std::string answer;
  // Crashed or Silent: the step the child's check was at and what it was doing, when it said.
  std::optional<std::pair<std::int64_t, std::string>> crashSite;
};

// Runs the answering job `job` in a child process and brings back the text it returns; kills it
// when it has not answered within `limit`, which follows the steps it reports.
ChildResult runInChild(const ChildJob &job, TimeLimit &limit);

// A child process that sends lines to its parent as it works, until the parent kills it.
class StreamingChild {
public:
  // Starts the streaming job `job` in a child. Throws std::runtime_error when no child can be
  // started.
  explicit StreamingChild(const ChildJob &job);
  StreamingChild(const StreamingChild &) = delete;
  StreamingChild &operator=(const StreamingChild &) = delete;
  // Kills a child that still runs.
  ~StreamingChild();

  // Collects what the child sends for `duration`.
  void readFor(std::chrono::milliseconds duration);
  // Kills the child at once (no chance to clean up), waits for it and collects every line it
  // sent before it died. Returns the signal that ended it, 0 when it had already exited.
  int killHard();
  // Asks the child to close as a person's Ctrl-C asks a host (SIGINT; on Windows an event the
  // child watches, since a console's Ctrl-C reaches every process on it), waits up to `limit`
  // for it to end by itself and collects every line it sent. Returns how it ended.
  struct Ending {
    bool exited = false;
    int status = 0; // when it exited
    int signal = 0; // when a signal or crash ended it (a hard kill when it outlived `limit`)
  };
  Ending interrupt(std::chrono::milliseconds limit);
  [[nodiscard]] const std::vector<std::string> &lines() const { return lines_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> lines_;
};

} // namespace hostsim::validate
