// No child of the validator outlives it: the validator killed outright (as a test run's timeout
// kills it) while a check's child hangs in the module takes the child with it, on Linux by the
// signal its parent's death sends it, on Windows by the job it is in.
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

// The processes whose parent is `parent`, read from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "PID (NAME) STATE PPID ...": the name may hold anything but ends at the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    int ppid = 0;
    if (fields >> state >> ppid && ppid == parent) {
      children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return children;
}

// Whether `file` is among what `pid` has mapped.
bool mapsFile(pid_t pid, const std::string &file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(in, line);) {
    if (line.find(file) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(ChildLifetime, AChildEndsWithItsValidatorKilledOutright) {
  // The child, orphaned, comes to this process instead of to init, so that its end is ours to
  // see with waitpid (and no zombie of it stands in for a live process).
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::vector<std::string> words{
      HOSTSIM_PATH,           "validate",  "--module", HANGING_MODULE_PATH, "--only",
      "^load-unload-cycles$", "--timeout", "600",      "--cycles",          "1"};
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (auto &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t validator = -1;
  const int started =
      posix_spawn(&validator, HOSTSIM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(started, 0);

  // The check's child once it has the module mapped: from there it hangs in onLoad, sending
  // nothing its parent's end would refuse (a child still writing would die of that instead).
  const std::string module = std::filesystem::path(HANGING_MODULE_PATH).filename().string();
  pid_t child = -1;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       child < 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
    for (const pid_t candidate : childrenOf(validator)) {
      if (mapsFile(candidate, module)) {
        child = candidate;
      }
    }
  }
  ASSERT_GT(child, 0) << "no child of the validator loaded " << module;

  ASSERT_EQ(::kill(validator, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(validator, &status, 0), validator);

  bool ended = false;
  for (auto until = std::chrono::steady_clock::now() + 20s;
       !ended && std::chrono::steady_clock::now() < until;) {
    const pid_t waited = ::waitpid(child, &status, WNOHANG);
    ended = waited == child || (waited < 0 && errno == ECHILD && ::kill(child, 0) != 0);
    if (!ended) {
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(ended) << "the child " << child << " runs on without its validator";
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  } else if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  }
}

} // namespace
#elif defined(_WIN32)
#include <windows.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <string>
#include <thread>
#include <tlhelp32.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The processes whose parent is `parent`.
std::vector<DWORD> childrenOf(DWORD parent) {
  std::vector<DWORD> children;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return children;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more != 0;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent) {
      children.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return children;
}

std::wstring lowered(std::wstring text) {
  for (wchar_t &character : text) {
    character = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(character)));
  }
  return text;
}

// Whether `pid` has the module named `name` loaded.
bool hasModule(DWORD pid, const std::wstring &name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return false;
  }
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Module32FirstW(snapshot, &entry); more != 0 && !found;
       more = Module32NextW(snapshot, &entry)) {
    found = lowered(entry.szModule) == lowered(name);
  }
  CloseHandle(snapshot);
  return found;
}

TEST(ChildLifetime, AChildEndsWithItsValidatorKilledOutright) {
  const std::wstring hostsim = std::filesystem::path(HOSTSIM_PATH).wstring();
  const std::wstring module = std::filesystem::path(HANGING_MODULE_PATH).wstring();
  std::wstring command = L"\"" + hostsim + L"\" validate --module \"" + module +
                         L"\" --only ^load-unload-cycles$ --timeout 600 --cycles 1";
  // Started here directly, in no job of this process's, so that the only job the check's child
  // is in is its validator's.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE quiet = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(quiet, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = quiet;
  startup.hStdOutput = quiet;
  startup.hStdError = quiet;
  PROCESS_INFORMATION validator{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &validator);
  CloseHandle(quiet);
  ASSERT_NE(started, 0) << "hostsim did not start: error " << GetLastError();
  CloseHandle(validator.hThread);

  // The check's child once it has the module loaded: from there it hangs in onLoad.
  const std::wstring moduleName = std::filesystem::path(HANGING_MODULE_PATH).filename().wstring();
  HANDLE child = nullptr;
  DWORD childId = 0;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       child == nullptr && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
    for (const DWORD candidate : childrenOf(validator.dwProcessId)) {
      if (hasModule(candidate, moduleName)) {
        child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, candidate);
        childId = candidate;
      }
    }
  }
  if (child == nullptr) {
    TerminateProcess(validator.hProcess, 1);
    CloseHandle(validator.hProcess);
    FAIL() << "no child of the validator loaded the module";
  }

  ASSERT_NE(TerminateProcess(validator.hProcess, 1), 0);
  WaitForSingleObject(validator.hProcess, INFINITE);
  CloseHandle(validator.hProcess);

  const DWORD waited = WaitForSingleObject(child, 20000);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the child " << childId << " runs on without its validator";
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(child, 1);
  }
  CloseHandle(child);
}

} // namespace
#endif
