// The work the validator hands to a child process, named so that a fresh process of this program
// can find it: where there is no fork, the child is this program started again, and a closure
// cannot cross that gap. Also the lines a child and its parent exchange, the same on every
// platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/validator/TimeLimit.h"

namespace hostsim::validate {

struct ChildJob {
  std::string name;
  std::vector<std::string> arguments;
};

// What a child's body reports as it goes: how many of its steps it has done.
using ReportSteps = std::function<void(std::int64_t done)>;
// How a streaming child sends one line to its parent.
using SendLine = std::function<void(std::string_view line)>;

// A child that works and then answers with one text.
using AnsweringBody = std::string (*)(const std::vector<std::string> &arguments,
                                      const ReportSteps &report);
// A child that sends lines as it works, until its parent ends it.
using StreamingBody = void (*)(const std::vector<std::string> &arguments, const SendLine &send);

// A static object of this type in the source that defines a body makes it a job of that name.
// Registering can only fail for want of memory, before main; a name registered twice runs
// neither body: looking it up throws std::logic_error.
class ChildJobRegistration {
public:
  ChildJobRegistration(const char *name, AnsweringBody body) noexcept;
  ChildJobRegistration(const char *name, StreamingBody body) noexcept;
};

// The body registered under `name`, or null.
[[nodiscard]] AnsweringBody answeringBody(std::string_view name);
[[nodiscard]] StreamingBody streamingBody(std::string_view name);

// A job as bytes and back: each word as its length, a colon and the word, so that any byte may
// appear in an argument. Empty when the bytes are not a whole job.
[[nodiscard]] std::string encodeJob(const ChildJob &job);
[[nodiscard]] std::optional<ChildJob> decodeJob(std::string_view bytes);

// The answering child's lines: "step N" while it works, then "answer LENGTH" and the answer, so
// that a whole answer can be told from one cut short by the child's death.
[[nodiscard]] std::string stepLine(std::int64_t done);
[[nodiscard]] std::string answerFrame(std::string_view answer);

// A child that crashes writes "crashed at STEP WHAT", the step its check was at, before it dies:
// the line kept ready (empty before the first step; [from a crash handler]), and its reading.
[[nodiscard]] std::string_view preparedCrashLine() noexcept;
[[nodiscard]] std::optional<std::pair<std::int64_t, std::string>>
readCrashLine(std::string_view line);

// The parent's reading of those lines, as the bytes come in.
class AnswerReader {
public:
  // Takes more bytes; calls `onStep` for every step line completed by them.
  void take(std::string_view bytes, const std::function<void(std::int64_t done)> &onStep);
  // The answer, once all of it has come.
  [[nodiscard]] std::optional<std::string> answer() const;
  // The step and what the child's check was doing when it crashed, when it said.
  [[nodiscard]] const std::optional<std::pair<std::int64_t, std::string>> &crashSite() const {
    return crashSite_;
  }

private:
  std::optional<std::pair<std::int64_t, std::string>> crashSite_;
  std::string received_;
  std::size_t unread_ = 0;
  bool answering_ = false;
};

// Reads an answering child's lines with `read` (what comes within a timeout; false once the child
// has closed them) until the child closes them or `limit`, which its steps move, runs out. True
// when it closed them in time.
using ReadSome = std::function<bool(std::string &into, std::chrono::milliseconds timeout)>;
bool readAnswer(AnswerReader &reader, TimeLimit &limit, const ReadSome &read);

// Moves every whole line of `partial` to `lines`, leaving the unfinished rest.
void takeLines(std::string &partial, std::vector<std::string> &lines);

// The body of an answering job run in this process, with a failure of its own turned into an
// answer ("FAIL" and what it threw) rather than a silent child.
[[nodiscard]] std::string answerOf(AnsweringBody body, const std::vector<std::string> &arguments,
                                   const ReportSteps &report);

} // namespace hostsim::validate
