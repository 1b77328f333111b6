// A built hostsim run as a separate process (POSIX spawn), its standard output and error kept in
// files, for the tests whose faults only processes have.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace velorim::cli_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string readWhole(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How a hostsim process starts: behind `prefix` (a program that runs the rest, such as setpriv),
// its standard input and output taken from the descriptors given, or closed.
struct Spawn {
  std::vector<std::string> prefix;
  int stdoutFd = -1;
  int stdinFd = -1;
  bool closeInputAndOutput = false;
};

// One hostsim process, its standard output and error in files of the test's folder.
class Hostsim {
public:
  Hostsim(const std::vector<std::string> &arguments, const fs::path &outputs, int stdoutFd = -1,
          int stdinFd = -1)
      : Hostsim(arguments, outputs, Spawn{{}, stdoutFd, stdinFd, false}) {}
  Hostsim(const std::vector<std::string> &arguments, const fs::path &outputs, const Spawn &spawn) {
    std::vector<std::string> words = spawn.prefix;
    words.emplace_back(HOSTSIM_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (auto &word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    out_ = outputs;
    out_ += ".out";
    err_ = outputs;
    err_ += ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spawn.closeInputAndOutput) {
      posix_spawn_file_actions_addclose(&actions, 0);
      posix_spawn_file_actions_addclose(&actions, 1);
    } else if (spawn.stdinFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, spawn.stdinFd, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (spawn.stdoutFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, spawn.stdoutFd, 1);
    } else if (!spawn.closeInputAndOutput) {
      posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start " << words.front();
    }
  }
  Hostsim(const Hostsim &) = delete;
  Hostsim &operator=(const Hostsim &) = delete;
  ~Hostsim() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  [[nodiscard]] pid_t pid() const { return pid_; }
  void signal(int number) const { ::kill(pid_, number); }

  // The raw wait status once it has ended, or -1 when it runs on past `limit`.
  int wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

  [[nodiscard]] std::string out() const { return readWhole(out_); }
  [[nodiscard]] std::string err() const { return readWhole(err_); }

private:
  pid_t pid_ = -1;
  bool waited_ = false;
  fs::path out_;
  fs::path err_;
};

// Waits until `file` holds `text`; false when it does not within `limit`.
inline bool waitFor(const fs::path &file, const std::string &text,
                    std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (readWhole(file).find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

} // namespace velorim::cli_testing
