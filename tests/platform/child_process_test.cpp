// The platform's child processes as the live tests start programs: a program gets its words, its
// input, its environment and its output file as they were given, its report comes back line by
// line, and how it ended is told apart. The program is this test started again in a role.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/platform/ChildProcess.h"
#include "hostsim/platform/Process.h"
#include "support/TestDirectory.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using hostsim::platform::ChildEnding;
using hostsim::platform::ChildProcess;
using namespace std::chrono_literals;

constexpr const char *RoleFlag = "--platform-test-role";

std::string self() {
  return hostsim::platform::executableFile().string();
}

std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A standard input line without the CR a Windows writer may add.
std::string lineFromInput() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// What this program does when a test starts it: `words` writes each word after it with its
// length, `echo` answers the line it reads with it and the test's variable and exits 7, `report`
// says it is ready and waits for its input to end.
int playRole(const std::vector<std::string> &words) {
#ifdef _WIN32
  // Bytes as they are: a text-mode "\n" would come out as "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::string &role = words.front();
  if (role == "words") {
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::cout << words[i].size() << " " << words[i] << "\n";
    }
    return 0;
  }
  if (role == "echo") {
    const std::string line = lineFromInput();
    const char *variable = std::getenv("PLATFORM_TEST_WORD");
    std::cout << "read " << line << "\n"
              << "variable " << (variable != nullptr ? variable : "(none)") << "\n"
              << std::flush;
    std::cerr << "to the error stream\n" << std::flush;
    return 7;
  }
  if (role == "report") {
    std::cout << "ready\n" << std::flush;
    std::string rest;
    while (std::getline(std::cin, rest)) {
    }
    return 0;
  }
  return 99;
}

TEST(ChildProgram, GetsItsWordsAsTheyWereGiven) {
  // The words a command line must quote, and those where quoting itself is the trap.
  const std::vector<std::string> words = {
      "tile", "two words", "", "a \"quoted\" goal", "back\\slash", "C:\\a b\\", "\\\"", "tab\there",
  };
  std::vector<std::string> arguments = {self(), RoleFlag, "words"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const hostsim::platform::Finished finished = hostsim::platform::runToEnd(arguments);
  std::string expected;
  for (const std::string &word : words) {
    expected += std::to_string(word.size()) + " " + word + "\n";
  }
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.out, expected);
}

TEST(ChildProgram, ReadsItsInputAndWritesItsOutputFileWithTheEnvironmentGiven) {
  const velorim::testing::TestDirectory folder;
  ChildProcess::Options options;
  options.environment = {"PLATFORM_TEST_WORD=attempt"};
  options.pipeInput = true;
  options.output = folder.file("child.out");
  ChildProcess child({self(), RoleFlag, "echo"}, options);
  ASSERT_TRUE(child.started());
  child.write("goal\n");
  ASSERT_EQ(child.waitForExit(30s), std::optional<int>(7)) << readFile(*options.output);
  const std::string output = readFile(*options.output);
  EXPECT_NE(output.find("read goal\n"), std::string::npos) << output;
  EXPECT_NE(output.find("variable attempt\n"), std::string::npos) << output;
  EXPECT_NE(output.find("to the error stream"), std::string::npos) << output;
}

TEST(ChildProgram, ReportsLineByLineAndAKillIsToldFromAnExit) {
  ChildProcess::Options options;
  options.pipeInput = true;
  options.reportDescriptor = 1;
  ChildProcess child({self(), RoleFlag, "report"}, options);
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.readReportLine(30s), std::optional<std::string>("ready"));
  EXPECT_FALSE(child.hasEnded()) << "it waits for its input to end";
  const ChildEnding killed = child.killHard();
  EXPECT_FALSE(killed.exited);
  EXPECT_TRUE(hostsim::platform::isHardKill(killed.signal))
      << hostsim::platform::signalName(killed.signal);
  EXPECT_TRUE(child.hasEnded());
  EXPECT_EQ(child.waitForExit(0ms), std::optional<int>(-1));
}

TEST(ChildProgram, ThatCannotBeFoundIsNotStarted) {
  const std::string missing = "hostsim-no-such-program";
  EXPECT_FALSE(hostsim::platform::onPath(missing));
  EXPECT_FALSE(ChildProcess({missing}, {}).started());
  EXPECT_EQ(hostsim::platform::runToEnd({missing}).status, -1);
#ifdef _WIN32
  EXPECT_TRUE(hostsim::platform::onPath("cmd"));
#else
  EXPECT_TRUE(hostsim::platform::onPath("sh"));
#endif
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::string(argv[1]) == RoleFlag) {
    return playRole(std::vector<std::string>(argv + 2, argv + argc));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
