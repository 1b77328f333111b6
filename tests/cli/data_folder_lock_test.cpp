// One host per data folder, on every platform: a folder held by a lock is refused at once with
// the holder named, the refused run changes nothing there, and the folder is free again once
// the lock goes. (On POSIX the suite on separate processes runs the same with two real hosts.)
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostsimRun.h"
#include "hostsim/platform/DataFolderLock.h"

#ifdef _WIN32
#include <process.h>
#define velorim_test_pid _getpid
#else
#include <unistd.h>
#define velorim_test_pid getpid
#endif

namespace {

using velorim::cli_testing::HostsimTest;
namespace fs = std::filesystem;

TEST_F(HostsimTest, AHeldDataFolderIsRefusedNamingItAndItsHolderAndIsLeftAsItWas) {
  auto contentsOf = [](const fs::path &folder) {
    std::map<std::string, std::string> contents;
    for (const auto &entry : fs::directory_iterator(folder)) {
      contents[entry.path().filename().string()] = readFile(entry.path());
    }
    return contents;
  };
  writeFile("data/config.cfg", "velorim_shots \"3\"\n");
  auto holder = std::make_unique<hostsim::platform::DataFolderLock>();
  std::string message;
  ASSERT_TRUE(holder->acquire(data(), message)) << message;
  const auto before = contentsOf(data());

  const auto refused = runScript("load\nconsole velorim_shots 9\nunload\n");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the data folder " + data().string() +
                             " is in use by another hostsim (process " +
                             std::to_string(velorim_test_pid()) + ")"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(contentsOf(data()), before);

  holder.reset();
  const auto free =
      runScript("load\nconsole velorim_shots 9\nunload\nexpect saved velorim_shots 9\n");
  EXPECT_EQ(free.status, 0) << free.err;
}

// The holder's id goes with the lock however the run ends, so that no later refusal names a
// process long gone. (A run closed by a signal: the close-request tests of the processes suite.)
TEST_F(HostsimTest, TheLockFileIsEmptyAfterEveryRun) {
  struct Run {
    const char *what;
    const char *script;
    std::vector<std::string> extra;
    int status;
  };
  const Run runs[] = {
      {"a clean run", "load\nconsole writeconfig\nunload\n", {}, 0},
      {"a failed expect", "load\nexpect cvar velorim_shots 99\n", {}, 1},
      {"a module that cannot be loaded", "load\n", {"--module", "no-such-module.so"}, 2},
  };
  for (const Run &run : runs) {
    const auto outcome = runScript(run.script, run.extra);
    EXPECT_EQ(outcome.status, run.status) << run.what << ": " << outcome.err;
    ASSERT_TRUE(fs::exists(data() / "hostsim.lock")) << run.what;
    EXPECT_EQ(readFile(data() / "hostsim.lock"), "") << run.what;
  }
}

} // namespace
