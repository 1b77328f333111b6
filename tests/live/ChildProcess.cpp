// Starting, feeding and ending the test's child processes with posix_spawn.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/wait.h>

// Every pipe is made close-on-exec: a child gets only the ends it is handed as its descriptors.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace velorim::live_testing {

namespace {

// The environment of this process with `extra` replacing or adding variables.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra) {
  std::vector<std::string> result;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    // An entry without an equals sign is taken whole, since substr() then runs to the end.
    const std::string name = variable.substr(0, variable.find('='));
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&name](const std::string &e) {
      // The equals sign is part of the comparison, so an extra "PATH_X=1" doesn't replace PATH:
      // its first five characters are "PATH_", not "PATH=".
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) {
      result.push_back(variable);
    }
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The result points into the given strings, so they must outlive it and stay unchanged while it is
// used. The closing null pointer is how the spawn call finds the end of the list.
std::vector<char *> pointers(std::vector<std::string> &words) {
  std::vector<char *> result;
  result.reserve(words.size() + 1);
  for (auto &word : words) {
    result.push_back(word.data());
  }
  result.push_back(nullptr);
  return result;
}

// Gives -1 for a child that didn't exit by itself, for example one ended by a signal.
int exitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RunFolder::RunFolder() {
  // Short, so that a socket inside it stays within the length a socket's path may have; the
  // test's name is written inside instead.
  static int runs = 0;
  const char *temporary = std::getenv("TMPDIR");
  path_ = std::filesystem::path(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") /
          ("velorim-live-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
  // Process numbers are reused, so a folder of the same name may remain from an earlier run.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  // Set only while a test is running, so a RunFolder has to be made inside a test or its fixture,
  // not as a global.
  const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::ofstream(path_ / "test-name") << test->test_suite_name() << "." << test->name() << "\n";
}

RunFolder::~RunFolder() {
  std::error_code ignored;
  // The form with an error code reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

bool onPath(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty entries in PATH are skipped, and an unset PATH leads to false.
    if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// The argument list must not be empty, as its first word names the program. If the pipe or the
// start fails, the result comes back as it was default-made.
Finished runToEnd(const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment) {
  std::array<int, 2> output{-1, -1};
  Finished finished;
  if (pipe2(output.data(), O_CLOEXEC) != 0) {
    return finished;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is captured; standard error stays that of the test. The duplicate doesn't
  // inherit close-on-exec, so it survives in the child while the original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<std::string> words = arguments;
  std::vector<std::string> variables = environmentWith(environment);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, words.front().c_str(), &actions, nullptr,
                                  pointers(words).data(), pointers(variables).data());
  posix_spawn_file_actions_destroy(&actions);
  // Must happen before reading: while this process holds a write end, read() would never report
  // the end of the output.
  close(output[1]);
  if (failed == 0) {
    std::array<char, 4096> buffer{};
    ssize_t count = 0;
    // The output is drained before waiting for the exit. In the other order, a child that fills
    // the pipe would block and never finish.
    while ((count = read(output[0], buffer.data(), buffer.size())) > 0 ||
           (count < 0 && errno == EINTR)) {
      if (count > 0) {
        finished.out.append(buffer.data(), static_cast<std::size_t>(count));
      }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.status = exitStatus(status);
  }
  close(output[0]);
  return finished;
}

ChildProcess::ChildProcess(const std::vector<std::string> &arguments, const Options &options) {
  std::array<int, 2> input{-1, -1};
  std::array<int, 2> report{-1, -1};
  if ((options.pipeInput && pipe2(input.data(), O_CLOEXEC) != 0) ||
      (options.reportDescriptor && pipe2(report.data(), O_CLOEXEC) != 0)) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipeInput) {
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  } else {
    // Without a pipe the child sees the end of its input at once and can't take input meant for
    // the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  const std::string output = options.output ? options.output->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order they were added, so standard output already leads to the chosen file
  // when standard error is pointed at it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (options.reportDescriptor) {
    posix_spawn_file_actions_adddup2(&actions, report[1], *options.reportDescriptor);
  }
  std::vector<std::string> words = arguments;
  std::vector<std::string> variables = environmentWith(options.environment);
  const int failed = posix_spawnp(&pid_, words.front().c_str(), &actions, nullptr,
                                  pointers(words).data(), pointers(variables).data());
  posix_spawn_file_actions_destroy(&actions);
  if (options.pipeInput) {
    // The child has its own copies by now. Closing this process's copies of the child's ends lets
    // a reader of the report pipe notice when the child is gone.
    close(input[0]);
    input_ = input[1];
  }
  if (options.reportDescriptor) {
    close(report[1]);
    report_ = report[0];
  }
  if (failed != 0) {
    // After a failed start the number written by the spawn call is unspecified. With -1,
    // waitForExit() and the destructor leave it alone.
    pid_ = -1;
  }
}

// Closes the pipes first, so a child waiting for input sees its end. Then it asks with SIGTERM,
// allows five seconds and forces the end with SIGKILL.
ChildProcess::~ChildProcess() {
  if (input_ >= 0) {
    close(input_);
  }
  if (report_ >= 0) {
    close(report_);
  }
  // Once a status is known the child has been collected and its number may belong to another
  // process, so no signal is sent.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGTERM);
    if (!waitForExit(std::chrono::milliseconds(5000))) {
      kill(pid_, SIGKILL);
      int status = 0;
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid_, &status, 0);
    }
  }
}

void ChildProcess::write(const std::string &text) const {
  std::size_t done = 0;
  // A pipe may accept only part of the text, so the loop continues from what was taken. Without an
  // input pipe nothing is written.
  while (input_ >= 0 && done < text.size()) {
    const ssize_t count = ::write(input_, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return;
    }
    done += static_cast<std::size_t>(count);
  }
}

std::optional<std::string> ChildProcess::readReportLine(std::chrono::milliseconds limit) {
  std::string line;
  // One deadline for the whole line, not for each character, on a clock that changes to the system
  // time don't affect.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (report_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    pollfd watched{report_, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
      // A timeout or an interrupted poll leads back to the deadline check, which decides whether
      // to go on.
      continue;
    }
    char c = 0;
    // Reads single characters so that anything behind the line break stays in the pipe for the
    // next call. If the pipe ends first, there is no result, even when part of a line has arrived.
    if (read(report_, &c, 1) != 1) {
      return std::nullopt;
    }
    if (c == '\n') {
      return line;
    }
    line.push_back(c);
  }
  return std::nullopt;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  // A child can be collected only once, so a known status is returned again without another
  // waitpid().
  if (status_ || pid_ <= 0) {
    return status_;
  }
  const bool ended = eventually(
      [this] {
        int status = 0;
        // WNOHANG makes waitpid() return 0 while the child still runs, so the check itself doesn't
        // block.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          status_ = exitStatus(status);
          return true;
        }
        return false;
      },
      limit);
  return ended ? status_ : std::nullopt;
}

// A file that can't be opened gives an empty text, the same as an empty file.
std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace velorim::live_testing
