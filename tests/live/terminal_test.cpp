// hostsim's console at a terminal as a person types at it: in a tmux session of the test's own,
// keys sent and the screen read back.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "LiveTest.h"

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
    // A host of this test's still running now is on its way out (its terminal closed, or its
    // end of input came last) or stuck. It is waited for before its terminal goes: a hang-up
    // that came while the sanitizers' exit-time leak check held the host stopped once left the
    // check waiting for ever, the host spinning on a core long after the suite.
    std::vector<int> left;
    const bool ended = eventually([&] {
      left = hostsStillRunning();
      return left.empty();
    });
    for (const int pid : left) {
      ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(ended) << "hostsim processes " << ::testing::PrintToString(left)
                       << " had not ended when the test did, and were killed";
    if (!socket_.empty()) {
      tmux({"kill-server"});
    }
  }

  // The hostsim processes that run on this test's data folder: a path no other test uses.
  [[nodiscard]] std::vector<int> hostsStillRunning() const {
    std::vector<int> pids;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      // The arguments, each ended by a NUL; a process gone meanwhile reads as none.
      std::ifstream file(entry.path() / "cmdline", std::ios::binary);
      std::vector<std::string> arguments;
      for (std::string argument; std::getline(file, argument, '\0');) {
        arguments.push_back(argument);
      }
      for (std::size_t at = 1; at < arguments.size(); ++at) {
        if (arguments[at - 1] == "--data" && arguments[at] == data().string()) {
          pids.push_back(std::stoi(name));
          break;
        }
      }
    }
    return pids;
  }

  // hostsim console in a fresh terminal of `columns` x 30; the shell says how it ended.
  // `shellLine` is the shell's command, HOSTSIM standing for hostsim's own.
  void startConsole(const std::string &shellLine = "HOSTSIM; echo hostsim exited with $?",
                    int columns = 120) {
    std::string command = shellLine;
    command.replace(command.find("HOSTSIM"), 7, consoleCommand());
    startTerminal(command + "; sleep 600", columns);
    if (shellLine.find('>', shellLine.find("HOSTSIM")) == std::string::npos) {
      ASSERT_TRUE(screenShows("hostsim>")) << screen();
    }
  }

  // An interactive shell with job control, its prompt "shell$ ".
  void startShell() {
    startTerminal("env PS1='shell$ ' bash --norc --noprofile -i", 120);
    ASSERT_TRUE(screenShows("shell$")) << screen();
  }

  void startTerminal(const std::string &command, int columns) {
    // A server of its own for each session: one just killed may still hold its socket.
    socket_ = folder_.path() / ("tmux-" + std::to_string(++sessions_) + ".socket");
    ASSERT_EQ(
        tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", "30", command}).status, 0);
  }

  [[nodiscard]] std::string consoleCommand() const {
    return quoted(HOSTSIM_PATH) + " console --module " + quoted(VELORIM_MODULE_PATH) + " --data " +
           quoted(data().string());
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
  // The screen with each wrapped line joined into one, as it was written.
  [[nodiscard]] std::string joinedScreen() const {
    return tmux({"capture-pane", "-p", "-J", "-t", "0"}).out;
  }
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
    return eventually([&] { return screen().find(text) != std::string::npos; });
  }
  bool promptShows(const std::string &line) const {
    return eventually([&] { return promptLine() == line; });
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
      // The host's own files are no snapshot's: config.cfg, console.log, console_history and
      // hostsim.lock are never offered.
      {"snapshot co", "hostsim> snapshot co"},
      {"snapshot h", "hostsim> snapshot h"},
      {"game of", "hostsim> game off"},
      // A variable, not the plug-in's command.
      {"expect cvar velorim_f", "hostsim> expect cvar velorim_f"},
      {"fault cvar velorim_sh", "hostsim> fault cvar velorim_shots"},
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
  // Several variables fit: they are listed, and nothing else.
  for (const char *typed : {"expect cvar velorim_", "fault cvar velorim_"}) {
    type(typed);
    keys({"Tab"});
    EXPECT_TRUE(screenShows("\nvelorim_counts  velorim_shots  velorim_speeds\n")) << screen();
    keys({"C-u"});
    keys({"C-l"});
  }
  ASSERT_TRUE(promptShows("hostsim>")) << screen();
  keys({"C-d"});
  EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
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
  EXPECT_TRUE(eventually([&] {
    return logHas("Saved speeds, shotCounter, and tileCounts on unload.");
  })) << readFile(data() / "console.log");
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
  keys({"C-u"});
  keys({"C-d"});
  EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
}

std::size_t occurrences(const std::string &text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(TerminalConsoleTest, APastedLineOfAHundredThousandCharactersIsTakenWhole) {
  startConsole();
  // A comment, so that it runs as nothing; the history keeps it as it was typed.
  const std::string line = "# " + std::string(100'000, 'x');
  const auto paste = folder_.path() / "paste.txt";
  std::ofstream(paste, std::ios::binary) << line;
  ASSERT_EQ(tmux({"load-buffer", paste.string()}).status, 0);
  ASSERT_EQ(tmux({"paste-buffer", "-t", "0"}).status, 0);
  keys({"Enter"});
  type("kph 42");
  keys({"Enter"});
  EXPECT_TRUE(eventually(
      [&] {
        return readFile(data() / "console_history").find("\nkph\\04042\n") != std::string::npos;
      },
      60s))
      << screen();
  EXPECT_NE(readFile(data() / "console_history").find("#\\040" + line.substr(2) + "\n"),
            std::string::npos);
  keys({"C-d"});
  EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
}

struct PlainOutput {
  const char *name;
  // The shell's command; HOSTSIM stands for the console's.
  const char *shellLine;
  // Where the console's output goes: the screen (through the pipe) or this file in the run's
  // folder.
  const char *file;
};

TEST_F(TerminalConsoleTest, WithOutputIntoAPipeOrAFileTheConsoleRunsPlainLinesAndCtrlDCloses) {
  const PlainOutput cases[] = {
      {"a pipe", "{ HOSTSIM; echo hostsim exited with $?; } | cat", nullptr},
      {"tee", "{ HOSTSIM; echo hostsim exited with $? >&2; } | tee tee.log", nullptr},
      {"a file", "HOSTSIM > out.log; echo hostsim exited with $?", "out.log"},
  };
  for (const PlainOutput &output : cases) {
    SCOPED_TRACE(output.name);
    std::filesystem::remove_all(data());
    std::string shellLine = "cd " + quoted(folder_.path().string()) + " && " + output.shellLine;
    startConsole(shellLine);
    const auto shows = [&](const std::string &text) {
      return output.file == nullptr ? screenShows(text) : eventually([&] {
        return readFile(folder_.path() / output.file).find(text) != std::string::npos;
      });
    };
    ASSERT_TRUE(shows("hostsim console:")) << screen();
    type("load");
    keys({"Enter"});
    EXPECT_TRUE(shows("Velorim fully initialized!")) << screen();
    keys({"C-d"});
    EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
    EXPECT_TRUE(shows("Saved speeds, shotCounter, and tileCounts on unload.")) << screen();
    tmux({"kill-server"});
  }
  socket_.clear();
}

TEST_F(TerminalConsoleTest, AWrappedLineIsDrawnOnceUnderTheLogLinesAndAgainAfterEachResize) {
  startConsole("HOSTSIM; echo hostsim exited with $?", 40);
  type("load");
  keys({"Enter"});
  // Keys typed while the load still runs would be echoed by the terminal itself, as for any
  // program between two reads, and then drawn again by the editor: the line goes to the editor.
  ASSERT_TRUE(promptShows("hostsim>")) << screen();
  // Three rows of 40 columns, typed before the read-back's lines come.
  const std::string typed = "expect log " + std::string(50, 'a') + std::string(40, 'b');
  type(typed);
  ASSERT_TRUE(eventually([&] {
    return joinedScreen().find("No previous speed counts found. Starting fresh.") !=
           std::string::npos;
  })) << joinedScreen();
  const auto drawnOnce = [&] {
    const std::string joined = joinedScreen();
    return occurrences(joined, "expect log") == 1 &&
           occurrences(joined, "\nhostsim> " + typed + "\n") == 1 &&
           occurrences(joined, "\nShot counter loaded: 0\n") == 1;
  };
  EXPECT_TRUE(eventually(drawnOnce)) << joinedScreen();
  for (const int columns : {27, 70, 33}) {
    ASSERT_EQ(tmux({"resize-window", "-t", "0", "-x", std::to_string(columns)}).status, 0);
    EXPECT_TRUE(eventually(drawnOnce)) << columns << " columns:\n" << joinedScreen();
  }
  // The line is still the editor's, whole.
  keys({"Enter"});
  EXPECT_TRUE(screenShows("<console>:2: expected log line")) << screen();
  keys({"C-d"});
  EXPECT_TRUE(screenShows("hostsim exited with")) << screen();
}

TEST_F(TerminalConsoleTest, TheHistoryIsAppendedToLineByLineAndKeepsWhatWasThere) {
  std::filesystem::create_directories(data());
  std::string earlier = "_HiStOrY_V2_\n";
  for (int line = 1; line <= 1200; ++line) {
    earlier += "kph\\040" + std::to_string(line % 150) + "\n";
  }
  std::ofstream(data() / "console_history", std::ios::binary) << earlier;
  startConsole();
  keys({"Up"});
  EXPECT_TRUE(promptShows("hostsim> kph 0")) << screen();
  keys({"C-u"});
  type("tick");
  keys({"Enter"});
  EXPECT_TRUE(eventually([&] {
    return readFile(data() / "console_history") == earlier + "tick\n";
  })) << readFile(data() / "console_history").substr(0, 200);
  keys({"C-d"});
  EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
}

struct UnwritableHistory {
  const char *name;
  void (*make)(const std::filesystem::path &file);
};

TEST_F(TerminalConsoleTest, AHistoryThatCannotBeWrittenIsSaidOnceAndTheSessionGoesOn) {
  const UnwritableHistory cases[] = {
      {"a full disk",
       [](const std::filesystem::path &file) {
         std::filesystem::create_symlink("/dev/full", file);
       }},
      {"a folder in its place",
       [](const std::filesystem::path &file) { std::filesystem::create_directory(file); }},
  };
  for (const UnwritableHistory &history : cases) {
    SCOPED_TRACE(history.name);
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    history.make(data() / "console_history");
    startConsole();
    for (const char *line : {"kph 42", "tick", "kph 7"}) {
      type(line);
      keys({"Enter"});
    }
    ASSERT_TRUE(promptShows("hostsim>")) << screen();
    keys({"C-d"});
    EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
    EXPECT_EQ(occurrences(screen(), "cannot keep the console history in"), 1U) << screen();
    tmux({"kill-server"});
  }
  socket_.clear();
}

TEST_F(TerminalConsoleTest, ALineRefusedAtThePromptIsReportedAndLeavesTheStatusAsItWas) {
  startConsole();
  for (const char *line : {"frobnicate", "load", "load", "console velorim_shots \"4"}) {
    type(line);
    keys({"Enter"});
  }
  EXPECT_TRUE(screenShows("<console>:1: unknown command \"frobnicate\"")) << screen();
  EXPECT_TRUE(screenShows("<console>:3: the module is already loaded")) << screen();
  EXPECT_TRUE(screenShows("<console>:4: the host console refused the line")) << screen();
  keys({"C-d"});
  EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
}

TEST_F(TerminalConsoleTest, AfterCtrlZAndFgThePromptComesBackWithWhatWasTyped) {
  startShell();
  type(consoleCommand());
  keys({"Enter"});
  ASSERT_TRUE(screenShows("hostsim>")) << screen();
  type("kph 42");
  // Ctrl-Z makes the terminal drop the input the console has not read yet, so the line must be
  // on the screen first, as a person sees it before pressing the key; a loaded machine showed the
  // line lost otherwise.
  ASSERT_TRUE(promptShows("hostsim> kph 42")) << screen();
  keys({"C-z"});
  ASSERT_TRUE(screenShows("Stopped")) << screen();
  type("fg");
  keys({"Enter"});
  // Below the shell's own lines, the prompt and the line as it was.
  EXPECT_TRUE(eventually([&] {
    const std::string shown = screen();
    const std::size_t fg = shown.rfind("shell$ fg");
    return fg != std::string::npos && shown.find("\nhostsim> kph 42", fg) != std::string::npos;
  })) << screen();
  keys({"Enter"});
  keys({"C-d"});
  type("echo hostsim exited with $?");
  keys({"Enter"});
  EXPECT_TRUE(screenShows("hostsim exited with 0")) << screen();
}

} // namespace

} // namespace velorim::live_testing
