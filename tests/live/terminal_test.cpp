// hostsim's console at a terminal as a person types at it: in a tmux session of the test's own,
// keys sent and the screen read back.
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "ChildProcess.h"

namespace velorim::live_testing {

namespace {

using namespace std::chrono_literals;

std::string quoted(const std::string &word) {
  std::string out = "'";
  for (const char c : word) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

class TerminalConsoleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(onPath("tmux")) << "tmux is not installed (the test command installs it)";
  }

  void TearDown() override {
    if (!socket_.empty()) {
      tmux({"kill-server"});
    }
  }

  // hostsim console in a fresh terminal of 120 x 30; the shell says how it ended.
  void startConsole() {
    // A server of its own for each session: one just killed may still hold its socket.
    socket_ = folder_.path() / ("tmux-" + std::to_string(++sessions_) + ".socket");
    const std::string command = quoted(HOSTSIM_PATH) + " console --module " +
                                quoted(VELORIM_MODULE_PATH) + " --data " + quoted(data().string()) +
                                "; echo hostsim exited with $?; sleep 600";
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "120", "-y", "30", command}).status, 0);
    ASSERT_TRUE(screenShows("hostsim>")) << screen();
  }

  Finished tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket_.string(), "-f", "/dev/null"});
    // tmux wants to know the terminal it would draw on, even for a session it only keeps.
    return runToEnd(arguments, {"TERM=xterm"});
  }

  void keys(std::vector<std::string> names) const {
    names.insert(names.begin(), {"send-keys", "-t", "0"});
    ASSERT_EQ(tmux(names).status, 0);
  }
  // Text typed as it is, without tmux reading key names in it.
  void type(const std::string &text) const {
    ASSERT_EQ(tmux({"send-keys", "-t", "0", "-l", text}).status, 0);
  }

  [[nodiscard]] std::string screen() const { return tmux({"capture-pane", "-p", "-t", "0"}).out; }
  // The last line that holds the prompt, trailing blanks dropped (tmux drops them too).
  [[nodiscard]] std::string promptLine() const {
    std::istringstream lines(screen());
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
      if (line.rfind("hostsim>", 0) == 0) {
        last = line.substr(0, line.find_last_not_of(' ') + 1);
      }
    }
    return last;
  }
  bool screenShows(const std::string &text) const {
    return eventually([&] { return screen().find(text) != std::string::npos; }, 10s);
  }
  bool promptShows(const std::string &line) const {
    return eventually([&] { return promptLine() == line; }, 5s);
  }
  bool logHas(const std::string &line) const {
    return readFile(data() / "console.log").find(line + "\n") != std::string::npos;
  }

  [[nodiscard]] std::filesystem::path data() const { return folder_.path() / "data"; }

  RunFolder folder_;
  // Beside the run's folder: a socket's path must stay short.
  std::filesystem::path socket_;
  int sessions_ = 0;
};

struct Completion {
  const char *typed;
  const char *completed;
};

TEST_F(TerminalConsoleTest, TabCompletesCommandsTheModulesNamesAndFilesInTheDataFolder) {
  std::filesystem::create_directories(data() / "shots");
  std::ofstream(data() / "shots" / "round1.png") << "png";
  startConsole();
  type("load");
  keys({"Enter"});
  ASSERT_TRUE(screenShows("Velorim fully initialized!")) << screen();

  const Completion cases[] = {
      {"lo", "hostsim> load"},
      {"ex", "hostsim> expect"},
      {"expect sa", "hostsim> expect saved"},
      {"expect saved velorim_co", "hostsim> expect saved velorim_counts"},
      {"console velorim_f", "hostsim> console velorim_fullreset"},
      {"console velorim_sh", "hostsim> console velorim_shots"},
      {"snapshot sh", "hostsim> snapshot shots/"},
      {"snapshot shots/r", "hostsim> snapshot shots/round1.png"},
      {"game of", "hostsim> game off"},
  };
  for (const Completion &completion : cases) {
    type(completion.typed);
    keys({"Tab"});
    EXPECT_TRUE(promptShows(completion.completed))
        << "typed \"" << completion.typed << "\" and Tab, the line reads \"" << promptLine()
        << "\"";
    keys({"C-u"});
    ASSERT_TRUE(promptShows("hostsim>"));
  }
}

TEST_F(TerminalConsoleTest, TimedStepsWriteAboveTheLineBeingTypedCtrlCClearsItAndCtrlDSaves) {
  startConsole();
  type("load");
  keys({"Enter"});
  type("goal");
  // The read-back's lines come while the prompt waits, and the typed word is drawn again below
  // them. Once the last has come, a goal would be saved at once.
  ASSERT_TRUE(screenShows("No previous speed counts found. Starting fresh.")) << screen();
  EXPECT_TRUE(promptShows("hostsim> goal")) << screen();

  keys({"C-c"});
  EXPECT_TRUE(screenShows("hostsim> goal^C")) << screen();
  EXPECT_TRUE(promptShows("hostsim>")) << screen();
  keys({"Enter"});
  keys({"C-d"});
  ASSERT_TRUE(screenShows("hostsim exited with 0")) << screen();
  // The cleared goal never ran; the host unloaded the plug-in and saved.
  EXPECT_EQ(readFile(data() / "console.log").find("Shot counter saved"), std::string::npos);
  EXPECT_TRUE(logHas("Saved speeds, shotCounter, and tileCounts on unload."));
  EXPECT_NE(readFile(data() / "config.cfg").find("velorim_shots \"0\""), std::string::npos);
}

TEST_F(TerminalConsoleTest, ATerminalThatClosesUnderThePromptClosesTheHostAndSaves) {
  startConsole();
  for (const char *line : {"load", "idle 3.1", "goal"}) {
    type(line);
    keys({"Enter"});
  }
  ASSERT_TRUE(screenShows("Shot counter saved: 1")) << screen();
  // The terminal goes away with the host still at its prompt: the host must not spin on a
  // terminal that only answers with errors, but close as on any other request.
  tmux({"kill-server"});
  socket_.clear();
  EXPECT_TRUE(eventually(
      [&] { return logHas("Saved speeds, shotCounter, and tileCounts on unload."); }, 10s))
      << readFile(data() / "console.log");
  EXPECT_NE(readFile(data() / "config.cfg").find("velorim_shots \"1\""), std::string::npos);
}

TEST_F(TerminalConsoleTest, TheHistoryOfOneSessionComesBackInTheNextInTheSameDataFolder) {
  startConsole();
  for (const char *line : {"kph 42", "tick"}) {
    type(line);
    keys({"Enter"});
  }
  keys({"C-d"});
  ASSERT_TRUE(screenShows("hostsim exited with 0")) << screen();
  tmux({"kill-server"});

  startConsole();
  keys({"Up"});
  EXPECT_TRUE(promptShows("hostsim> tick")) << screen();
  keys({"Up"});
  EXPECT_TRUE(promptShows("hostsim> kph 42")) << screen();
}

} // namespace

} // namespace velorim::live_testing
