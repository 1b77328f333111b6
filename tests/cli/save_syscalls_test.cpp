// The save's flushes as the system sees them: a real hostsim under strace, whose every fsync
// and rename is traced with the file it names. The file layer's own account of its steps says
// only what it meant to do; this says what reached the kernel, so a flush left out is seen.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/TestDirectory.h"

namespace {

namespace fs = std::filesystem;

// The exit status of `words` run as a program, or -1 where it could not start.
int runProgram(std::vector<std::string> words) {
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What one traced call did to config.cfg's save, or "" for a call about another file.
std::string saveStep(const std::string &line, const fs::path &folder) {
  // strace writes a descriptor's file as <PATH>.
  std::string folderFd = "<";
  folderFd.append(folder.string()).append(">");
  std::string tempFd = "<";
  tempFd.append((folder / "config.cfg.").string());
  const bool flush = line.find("fsync(") != std::string::npos;
  if (flush && line.find(tempFd) != std::string::npos && line.find(".tmp>") != std::string::npos) {
    return "flush temporary file";
  }
  if (flush && line.find(folderFd + ")") != std::string::npos) {
    return "flush folder";
  }
  if (line.find("rename") != std::string::npos &&
      line.find("\"config.cfg\")") != std::string::npos) {
    return "rename";
  }
  return {};
}

TEST(SaveSyscalls, EverySaveOfARealHostsimFlushesTheTemporaryFileThenRenamesThenFlushesTheFolder) {
  const velorim::testing::TestDirectory directory;
  // strace names files by their real path.
  const fs::path root = fs::canonical(directory.path());
  const fs::path data = root / "data";
  const fs::path script = root / "save.session";
  const fs::path trace = root / "trace.txt";
  std::ofstream(script) << "load\nconsole velorim_shots 7\nconsole writeconfig\nunload\n";
  // LeakSanitizer cannot look at a traced process, and would fail the sanitizers' build of hostsim
  // at its exit; the rest of AddressSanitizer keeps watching.
  const char *asanOptions = std::getenv("ASAN_OPTIONS");
  std::string untracedLeaks = "ASAN_OPTIONS=";
  untracedLeaks.append(asanOptions == nullptr ? "" : asanOptions).append(":detect_leaks=0");
  const int status = runProgram(
      {"strace", "-f", "-qq", "-y", "-E", untracedLeaks, "-e",
       "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace.string(), HOSTSIM_PATH, "run",
       "--module", VELORIM_MODULE_PATH, "--data", data.string(), "--quiet", script.string()});
  ASSERT_EQ(status, 0) << "strace or hostsim failed; strace is one of the Linux stage's packages";

  std::vector<std::string> steps;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (std::string step = saveStep(line, data); !step.empty()) {
      steps.push_back(step);
    }
  }
  // The writeconfig and the unload's.
  const std::vector<std::string> save{"flush temporary file", "rename", "flush folder"};
  ASSERT_GE(steps.size(), 2 * save.size()) << testing::PrintToString(steps);
  ASSERT_EQ(steps.size() % save.size(), 0U) << testing::PrintToString(steps);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i], save[i % save.size()])
        << "call " << i << " of " << testing::PrintToString(steps);
  }
}

} // namespace
