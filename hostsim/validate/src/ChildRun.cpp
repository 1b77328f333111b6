// The validator's jobs in child processes: what crosses to the child and back, and how a child's
// end is read, the same on every platform.
#include "hostsim/validator/ChildRun.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "hostsim/Validate.h"
#include "hostsim/platform/ChildProcess.h"

namespace hostsim::validate {

namespace {

using Clock = std::chrono::steady_clock;

// The argument that marks this program as started by the validator to run a child job.
constexpr std::string_view ChildMarker = "--hostsim-validate-child";

// What a child runs: the job its parent encoded, answering or streaming.
int runJob(std::string_view input, const platform::SendBytes &send) {
  const auto job = decodeJob(input);
  if (!job) {
    std::fprintf(stderr, "the validator's child got no whole job\n");
    return 2;
  }
  if (const AnsweringBody body = answeringBody(job->name)) {
    // A crash of the module tells the parent the step its check was at before the copy dies.
    platform::sendOnCrash(&preparedCrashLine);
    const std::string answer =
        answerOf(body, job->arguments, [&](std::int64_t done) { send(stepLine(done)); });
    send(answerFrame(answer));
    return 0;
  }
  if (const StreamingBody body = streamingBody(job->name)) {
    try {
      body(job->arguments, [&](std::string_view line) {
        std::string framed(line);
        framed.push_back('\n');
        send(framed);
      });
    } catch (const std::exception &error) {
      send(std::string("threw: ") + error.what() + "\n");
      return 3;
    } catch (...) {
      return 3;
    }
    return 0;
  }
  std::fprintf(stderr, "the validator's child got the unknown job %s\n", job->name.c_str());
  return 2;
}

platform::ChildProcess startJob(const ChildJob &job, bool closable) {
  return platform::ChildProcess::startCopy(ChildMarker, encodeJob(job), runJob, closable);
}

// Every line still in the pipe of a child that has ended.
void drain(platform::ChildProcess &child, std::string &partial, std::chrono::milliseconds wait) {
  while (child.readSome(partial, wait)) {
  }
}

} // namespace

bool childProcessesAvailable() {
  return platform::copiesAvailable();
}

ChildResult runInChild(const ChildJob &job, TimeLimit &limit) {
  if (answeringBody(job.name) == nullptr) {
    return {ChildResult::Kind::Unavailable, 0, 0, "no child job is named " + job.name, {}};
  }
  platform::ChildProcess child;
  try {
    child = startJob(job, false);
  } catch (const std::exception &error) {
    return {ChildResult::Kind::Unavailable, 0, 0, error.what(), {}};
  }
  AnswerReader reader;
  const bool closed = readAnswer(reader, limit, [&](std::string &into, auto timeout) {
    return child.readSome(into, timeout);
  });
  if (!closed) {
    child.killHard();
    return {ChildResult::Kind::TimedOut, 0, 0, {}, {}};
  }
  const platform::ChildEnding ending = child.wait();
  if (!ending.exited) {
    return {ChildResult::Kind::Crashed, ending.signal, 0, {}, reader.crashSite()};
  }
  auto answer = reader.answer();
  if (ending.status != 0 || !answer) {
    return {ChildResult::Kind::Silent, 0, ending.status, {}, reader.crashSite()};
  }
  return {ChildResult::Kind::Answered, 0, 0, std::move(*answer), {}};
}

struct StreamingChild::Impl {
  platform::ChildProcess child;
  bool running = false;
  std::string partial;
};

StreamingChild::StreamingChild(const ChildJob &job) : impl_(std::make_unique<Impl>()) {
  if (streamingBody(job.name) == nullptr) {
    throw std::runtime_error("no child job is named " + job.name);
  }
  impl_->child = startJob(job, true);
  impl_->running = true;
}

StreamingChild::~StreamingChild() {
  if (impl_->running) {
    impl_->child.killHard();
  }
}

void StreamingChild::readFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !impl_->child.readSome(impl_->partial, left)) {
      break;
    }
  }
  takeLines(impl_->partial, lines_);
}

int StreamingChild::killHard() {
  if (!impl_->running) {
    return 0;
  }
  const platform::ChildEnding ending = impl_->child.killHard();
  impl_->running = false;
  // Everything the child wrote before it died is still in the pipe.
  drain(impl_->child, impl_->partial, std::chrono::milliseconds(1000));
  takeLines(impl_->partial, lines_);
  return ending.exited ? 0 : ending.signal;
}

StreamingChild::Ending StreamingChild::interrupt(std::chrono::milliseconds limit) {
  if (!impl_->running) {
    return {};
  }
  platform::ChildProcess &child = impl_->child;
  child.askToClose();
  // The child closes and then exits, which closes its end of the pipe.
  const auto deadline = Clock::now() + limit;
  bool open = true;
  while (open && Clock::now() < deadline) {
    open = child.readSome(impl_->partial, std::chrono::milliseconds(50));
  }
  // A child that closed its end is on its way out; one that did not, or takes too long to go,
  // is killed.
  if (open || !child.waitForEnd(std::chrono::seconds(10))) {
    child.killHard();
  }
  const platform::ChildEnding ending = child.wait();
  impl_->running = false;
  drain(child, impl_->partial, std::chrono::milliseconds(100));
  takeLines(impl_->partial, lines_);
  if (!ending.exited) {
    return {false, 0, ending.signal};
  }
  return {true, ending.status, 0};
}

std::optional<int> serveChildJob(int argc, char **argv) {
  return platform::serveCopy(argc, argv, ChildMarker, runJob);
}

} // namespace hostsim::validate
