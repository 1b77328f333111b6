// Child processes on POSIX systems: posix_spawn for a program, fork for a copy, pipes, poll,
// kill and waitpid. Every pipe is made close-on-exec: a program gets only the ends it is handed
// as its descriptors.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <utility>

#include "hostsim/platform/ChildProcess.h"

extern char **environ;

namespace hostsim::platform {

namespace {

using Clock = std::chrono::steady_clock;

void sendAll(int fd, std::string_view data) {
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
bool readAvailable(int fd, std::string &into, std::chrono::milliseconds timeout) {
  pollfd polled{fd, POLLIN, 0};
  const int ready = ::poll(&polled, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) {
    return true;
  }
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    return false;
  }
  into.append(buffer.data(), static_cast<std::size_t>(got));
  return true;
}

ChildEnding endingOf(int status) {
  if (WIFSIGNALED(status)) {
    return {false, 0, WTERMSIG(status)};
  }
  return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0};
}

// The environment of this process with `extra` replacing or adding variables.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra) {
  std::vector<std::string> result;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    const std::string name = variable.substr(0, variable.find('='));
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&name](const std::string &e) {
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) {
      result.push_back(variable);
    }
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

std::vector<char *> pointers(std::vector<std::string> &words) {
  std::vector<char *> result;
  result.reserve(words.size() + 1);
  for (auto &word : words) {
    result.push_back(word.data());
  }
  result.push_back(nullptr);
  return result;
}

// A fork that fails for want of a process slot for a moment (EAGAIN on a loaded machine) is tried
// again before it fails.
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

// A copy's side, first thing after the fork: it ends with its parent, however the parent ends (a
// test run's timeout kills a validator), instead of running its check on with no one to answer.
// The signal follows the thread that forked, and the validator forks from its one thread, so it
// comes when the process ends. Elsewhere than Linux the parent's own kills are all there is.
void endWithParent(pid_t parent) {
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the signal was asked for.
  if (::getppid() != parent) {
    std::_Exit(1);
  }
#else
  (void)parent;
#endif
}

} // namespace

struct ChildProcess::Impl {
  pid_t pid = -1;
  int input = -1;
  int lines = -1;
  // Read from `lines` past the last line `readReportLine` gave.
  std::string pending;
  std::optional<ChildEnding> ending;

  // Reaps the child if it has ended; whether it has.
  bool reap(bool block) {
    if (ending) {
      return true;
    }
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (reaped == pid) {
      ending = endingOf(status);
    } else if (reaped < 0) {
      // Not ours to wait for any more (reaped elsewhere): nothing can be learnt of it.
      ending = ChildEnding{true, -1, 0};
    }
    return ending.has_value();
  }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::ChildProcess(const std::vector<std::string> &arguments, const Options &options)
    : impl_(std::make_unique<Impl>()) {
  std::array<int, 2> input{-1, -1};
  std::array<int, 2> report{-1, -1};
  if (arguments.empty() || (options.pipeInput && ::pipe2(input.data(), O_CLOEXEC) != 0) ||
      (options.reportDescriptor && ::pipe2(report.data(), O_CLOEXEC) != 0)) {
    for (const int fd : {input[0], input[1], report[0], report[1]}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipeInput) {
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  const std::string output = options.output ? options.output->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (options.reportDescriptor) {
    posix_spawn_file_actions_adddup2(&actions, report[1], *options.reportDescriptor);
  }
  std::vector<std::string> words = arguments;
  std::vector<std::string> variables = environmentWith(options.environment);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, words.front().c_str(), &actions, nullptr,
                                  pointers(words).data(), pointers(variables).data());
  posix_spawn_file_actions_destroy(&actions);
  if (options.pipeInput) {
    ::close(input[0]);
    impl_->input = input[1];
  }
  if (options.reportDescriptor) {
    ::close(report[1]);
    impl_->lines = report[0];
  }
  impl_->pid = failed == 0 ? pid : -1;
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : impl_(std::exchange(other.impl_, std::make_unique<Impl>())) {}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
  ChildProcess old(std::move(*this));
  impl_ = std::exchange(other.impl_, std::make_unique<Impl>());
  return *this;
}

ChildProcess::~ChildProcess() {
  if (impl_ == nullptr) {
    return;
  }
  if (impl_->input >= 0) {
    ::close(impl_->input);
  }
  if (impl_->lines >= 0) {
    ::close(impl_->lines);
  }
  if (impl_->pid > 0 && !impl_->reap(false)) {
    ::kill(impl_->pid, SIGTERM);
    if (!waitForEnd(std::chrono::milliseconds(5000))) {
      ::kill(impl_->pid, SIGKILL);
      impl_->reap(true);
    }
  }
}

namespace {

// In a copy: where what it sends goes, and what a crash sends there first.
int copyOutput = -1;
CrashBytes crashBytes = nullptr;
constexpr std::array<int, 6> FatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
std::array<struct sigaction, NSIG> beforeCrash{};

void onFatalSignal(int signal) {
  const std::string_view bytes = crashBytes != nullptr ? crashBytes() : std::string_view();
  if (copyOutput >= 0 && !bytes.empty()) {
    // Async-signal-safe: the bytes were made before, this only writes them.
    [[maybe_unused]] const ssize_t written = ::write(copyOutput, bytes.data(), bytes.size());
  }
  // What was there before (the default, or a sanitizer's report) takes the signal again: a
  // fault repeats on return, anything else is raised once more.
  sigaction(signal, &beforeCrash.at(static_cast<std::size_t>(signal)), nullptr);
  ::raise(signal);
}

} // namespace

void sendOnCrash(CrashBytes last) {
  crashBytes = last;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : FatalSignals) {
    sigaction(signal, &action, &beforeCrash.at(static_cast<std::size_t>(signal)));
  }
}

ChildProcess ChildProcess::startCopy(std::string_view /*marker*/, std::string_view input,
                                     CopyBody body, bool /*closable*/) {
  std::array<int, 2> fds{-1, -1};
  if (::pipe(fds.data()) != 0) {
    throw std::runtime_error(std::string("no pipe: ") + std::strerror(errno));
  }
  // Whatever the parent has buffered would otherwise be written again by the child.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = forkTryingAgain();
  if (pid < 0) {
    const int why = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error(std::string("no child process: ") + std::strerror(why));
  }
  if (pid == 0) {
    endWithParent(parent);
    ::close(fds[0]);
    const int out = fds[1];
    copyOutput = out;
    const int status = body(input, [out](std::string_view bytes) { sendAll(out, bytes); });
    ::close(out);
    // Without the parent's exit handlers, and without flushing its buffered streams twice.
    std::_Exit(status);
  }
  ::close(fds[1]);
  ChildProcess child;
  child.impl_->pid = pid;
  child.impl_->lines = fds[0];
  return child;
}

bool ChildProcess::started() const {
  return impl_->pid > 0;
}

void ChildProcess::write(std::string_view text) const {
  if (impl_->input >= 0) {
    sendAll(impl_->input, text);
  }
}

bool ChildProcess::readSome(std::string &into, std::chrono::milliseconds timeout) {
  if (!impl_->pending.empty()) {
    into.append(impl_->pending);
    impl_->pending.clear();
    return true;
  }
  return impl_->lines >= 0 && readAvailable(impl_->lines, into, timeout);
}

std::optional<std::string> ChildProcess::readReportLine(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (impl_->lines >= 0) {
    const std::size_t newline = impl_->pending.find('\n');
    if (newline != std::string::npos) {
      std::string line = impl_->pending.substr(0, newline);
      impl_->pending.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !readAvailable(impl_->lines, impl_->pending, left)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool ChildProcess::hasEnded() {
  return impl_->pid <= 0 || impl_->reap(false);
}

std::optional<ChildEnding> ChildProcess::waitForEnd(std::chrono::milliseconds limit) {
  if (impl_->pid <= 0) {
    return std::nullopt;
  }
  const auto end = Clock::now() + limit;
  while (!impl_->reap(false)) {
    if (Clock::now() >= end) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return impl_->ending;
}

ChildEnding ChildProcess::wait() {
  if (impl_->pid <= 0) {
    return {};
  }
  impl_->reap(true);
  // A blocking reap sets the ending whichever way waitpid returns.
  return impl_->ending.value_or(ChildEnding{true, -1, 0});
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  const std::optional<ChildEnding> ending = waitForEnd(limit);
  if (!ending) {
    return std::nullopt;
  }
  return ending->exited ? ending->status : -1;
}

ChildEnding ChildProcess::killHard() {
  if (impl_->pid <= 0) {
    return {};
  }
  if (!impl_->ending) {
    ::kill(impl_->pid, SIGKILL);
  }
  return wait();
}

void ChildProcess::askToClose() {
  if (impl_->pid > 0 && !impl_->ending) {
    ::kill(impl_->pid, SIGINT);
  }
}

std::optional<int> serveCopy(int /*argc*/, char ** /*argv*/, std::string_view /*marker*/,
                             CopyBody /*body*/) {
  // A copy here is a fork, already running its body: this program is never started as one.
  return std::nullopt;
}

bool copiesAvailable() {
  return true;
}

namespace {

volatile sig_atomic_t closeAsked = 0;

void noteCloseRequest(int /*signal*/) {
  closeAsked = 1;
}

} // namespace

void watchCloseRequests() {
  struct sigaction action {};
  action.sa_handler = noteCloseRequest;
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

Finished runToEnd(const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment) {
  std::array<int, 2> output{-1, -1};
  Finished finished;
  if (arguments.empty() || ::pipe2(output.data(), O_CLOEXEC) != 0) {
    return finished;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<std::string> words = arguments;
  std::vector<std::string> variables = environmentWith(environment);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, words.front().c_str(), &actions, nullptr,
                                  pointers(words).data(), pointers(variables).data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (failed == 0) {
    std::array<char, 4096> buffer{};
    ssize_t count = 0;
    while ((count = ::read(output[0], buffer.data(), buffer.size())) > 0 ||
           (count < 0 && errno == EINTR)) {
      if (count > 0) {
        finished.out.append(buffer.data(), static_cast<std::size_t>(count));
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(output[0]);
  return finished;
}

bool onPath(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

} // namespace hostsim::platform
