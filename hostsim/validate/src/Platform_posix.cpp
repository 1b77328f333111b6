// Child processes on POSIX systems: fork, pipes, poll, kill and waitpid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <sys/wait.h>

#include "hostsim/Validate.h"
#include "hostsim/validator/Platform.h"

namespace hostsim::validate::platform {

namespace {

using Clock = std::chrono::steady_clock;

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads what is available within `timeout`; false once the other end has closed.
bool readSome(int fd, std::string &into, std::chrono::milliseconds timeout) {
  pollfd polled{fd, POLLIN, 0};
  const int ready = ::poll(&polled, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) {
    return true;
  }
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    return false;
  }
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

struct Waited {
  bool signalled = false;
  int signal = 0;
  int status = 0;
};

Waited waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return {};
    }
  }
  if (WIFSIGNALED(status)) {
    return {true, WTERMSIG(status), 0};
  }
  return {false, 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A fork that fails for want of a process slot for a moment (EAGAIN on a loaded machine) is tried
// again before it fails the check.
pid_t forkTryingAgain() {
  constexpr int Attempts = 5;
  for (int attempt = 1;; ++attempt) {
    const pid_t pid = ::fork();
    if (pid >= 0 || errno != EAGAIN || attempt == Attempts) {
      return pid;
    }
    ::usleep(static_cast<useconds_t>(50000 << attempt));
  }
}

// The child's side: its output goes nowhere a parent reads by accident, and it leaves without
// running the parent's exit handlers or flushing the parent's buffered streams twice.
[[noreturn]] void leaveChild(int status) {
  std::_Exit(status);
}

} // namespace

bool childProcessesAvailable() {
  return true;
}

ChildResult runInChild(const ChildJob &job, TimeLimit &limit) {
  const AnsweringBody body = answeringBody(job.name);
  if (body == nullptr) {
    return {ChildResult::Kind::Unavailable, 0, 0, "no child job is named " + job.name};
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    return {ChildResult::Kind::Unavailable, 0, 0, std::string("no pipe: ") + std::strerror(errno)};
  }
  // Whatever the parent has buffered would otherwise be written again by the child.
  std::fflush(nullptr);
  const pid_t pid = forkTryingAgain();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {ChildResult::Kind::Unavailable, 0, 0,
            std::string("no child process: ") + std::strerror(errno)};
  }
  if (pid == 0) {
    ::close(fds[0]);
    const int out = fds[1];
    const std::string answer =
        answerOf(body, job.arguments, [out](std::int64_t done) { writeAll(out, stepLine(done)); });
    writeAll(out, answerFrame(answer));
    ::close(out);
    leaveChild(0);
  }
  ::close(fds[1]);
  AnswerReader reader;
  const bool closed = readAnswer(reader, limit, [&](std::string &into, auto timeout) {
    return readSome(fds[0], into, timeout);
  });
  if (!closed) {
    ::kill(pid, SIGKILL);
    waitFor(pid);
    ::close(fds[0]);
    return {ChildResult::Kind::TimedOut, 0, 0, {}};
  }
  ::close(fds[0]);
  const Waited waited = waitFor(pid);
  if (waited.signalled) {
    return {ChildResult::Kind::Crashed, waited.signal, 0, {}};
  }
  auto answer = reader.answer();
  if (waited.status != 0 || !answer) {
    return {ChildResult::Kind::Silent, 0, waited.status, {}};
  }
  return {ChildResult::Kind::Answered, 0, 0, std::move(*answer)};
}

struct StreamingChild::Impl {
  pid_t pid = -1;
  int fd = -1;
  bool running = false;
  std::string partial;
};

StreamingChild::StreamingChild(const ChildJob &job) : impl_(std::make_unique<Impl>()) {
  const StreamingBody body = streamingBody(job.name);
  if (body == nullptr) {
    throw std::runtime_error("no child job is named " + job.name);
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    throw std::runtime_error(std::string("no pipe: ") + std::strerror(errno));
  }
  std::fflush(nullptr);
  const pid_t pid = forkTryingAgain();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error(std::string("no child process: ") + std::strerror(errno));
  }
  if (pid == 0) {
    ::close(fds[0]);
    const int out = fds[1];
    try {
      body(job.arguments, [out](std::string_view line) {
        std::string framed(line);
        framed.push_back('\n');
        writeAll(out, framed);
      });
    } catch (const std::exception &error) {
      writeAll(out, std::string("threw: ") + error.what() + "\n");
      leaveChild(3);
    } catch (...) {
      leaveChild(3);
    }
    leaveChild(0);
  }
  ::close(fds[1]);
  impl_->pid = pid;
  impl_->fd = fds[0];
  impl_->running = true;
}

StreamingChild::~StreamingChild() {
  if (impl_->running) {
    ::kill(impl_->pid, SIGKILL);
    waitFor(impl_->pid);
  }
  if (impl_->fd >= 0) {
    ::close(impl_->fd);
  }
}

void StreamingChild::readFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (impl_->fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    if (!readSome(impl_->fd, impl_->partial, left)) {
      break;
    }
  }
  takeLines(impl_->partial, lines_);
}

int StreamingChild::killHard() {
  if (!impl_->running) {
    return 0;
  }
  ::kill(impl_->pid, SIGKILL);
  const Waited waited = waitFor(impl_->pid);
  impl_->running = false;
  // Everything the child wrote before it died is still in the pipe.
  while (impl_->fd >= 0 && readSome(impl_->fd, impl_->partial, std::chrono::milliseconds(1000))) {
  }
  takeLines(impl_->partial, lines_);
  return waited.signalled ? waited.signal : 0;
}

StreamingChild::Ending StreamingChild::interrupt(std::chrono::milliseconds limit) {
  if (!impl_->running) {
    return {};
  }
  ::kill(impl_->pid, SIGINT);
  // The child closes and then exits, which closes its end of the pipe.
  const auto deadline = Clock::now() + limit;
  bool open = impl_->fd >= 0;
  while (open && Clock::now() < deadline) {
    open = readSome(impl_->fd, impl_->partial, std::chrono::milliseconds(50));
  }
  if (open) {
    ::kill(impl_->pid, SIGKILL);
  }
  const Waited waited = waitFor(impl_->pid);
  impl_->running = false;
  while (impl_->fd >= 0 && readSome(impl_->fd, impl_->partial, std::chrono::milliseconds(100))) {
  }
  takeLines(impl_->partial, lines_);
  return {!waited.signalled, waited.status, waited.signal};
}

namespace {

volatile sig_atomic_t closeAsked = 0;

void onCloseRequest(int /*signal*/) {
  closeAsked = 1;
}

} // namespace

void watchCloseRequests() {
  struct sigaction action {};
  action.sa_handler = onCloseRequest;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool closeRequested() {
  return closeAsked != 0;
}

bool isHardKill(int signal) {
  return signal == SIGKILL;
}

std::string signalName(int signal) {
  const char *name = ::strsignal(signal);
  return "signal " + std::to_string(signal) +
         (name != nullptr ? std::string(" (") + name + ")" : "");
}

} // namespace hostsim::validate::platform

namespace hostsim::validate {

std::optional<int> serveChildJob(int /*argc*/, char ** /*argv*/) {
  // A child here is a fork, already running its job: this program is never started as one.
  return std::nullopt;
}

} // namespace hostsim::validate
