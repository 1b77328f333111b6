// One run of the command-line host: a simulated host, the plug-in module on it, the data folder's
// files, and the session commands played against them in order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "SessionScript.h"
#include "hostsim/ConfigFile.h"
#include "hostsim/Host.h"
#include "hostsim/LogFile.h"
#include "hostsim/Module.h"
#include "hostsim/platform/DataFolderLock.h"

namespace hostsim::cli {

enum ExitStatus : int {
  Success = 0,
  // An `expect` did not hold.
  ExpectationFailed = 1,
  // A usage error, a script that cannot be read, a module that cannot be loaded, a file that
  // cannot be written.
  Error = 2,
};

struct RunSettings {
  std::filesystem::path modulePath;
  std::filesystem::path dataFolder;
  std::optional<std::filesystem::path> traceFile;
  Vector2 canvasSize{1920, 1080};
  bool quiet = false;
  // The canvas live in a window, whose keys drive the game.
  bool window = false;
};

// Whether this build can write PNG snapshots.
bool snapshotsAvailable();
inline constexpr std::string_view NoSnapshotsMessage =
    "PNG snapshots are not available in this build (no cairo)";

class LiveView;

class SessionRunner {
public:
  SessionRunner(RunSettings settings, std::ostream &out, std::ostream &err);
  SessionRunner(const SessionRunner &) = delete;
  SessionRunner &operator=(const SessionRunner &) = delete;
  ~SessionRunner();

  // Takes the data folder for this run (before anything in it is read), prepares console.log
  // and the trace and reads config.cfg; false (reported) when the run cannot start.
  bool start();
  // Runs one command; `where` is "SCRIPT:LINE". False when the run cannot go on (reported).
  bool run(std::string_view where, const script::ScriptLine &line);
  // Unloads a module that is still loaded, as a game closing would, and reports the outcome.
  void finish();
  // What this run put on the disk, for the line that ends an interrupted run ("the module was
  // unloaded; config.cfg saved 3 times; console.log complete").
  [[nodiscard]] std::string savedSummary() const;

  // The host's clock between commands: a driver that waits for its next command (the console
  // at its prompt) sleeps no longer than `timeUntilNextTimeout` and then runs what is due.
  // Returns how many timed steps ran.
  std::size_t runDueTimeouts();
  // How long until the earliest pending timed step is due (zero when it already is), if any.
  [[nodiscard]] std::optional<Nanoseconds> timeUntilNextTimeout() const;
  // How many lines the plug-in has logged so far.
  [[nodiscard]] std::size_t loggedLines() const { return host_.consoleLog().size(); }
  // Between commands, as at a console: with a window, the game's vehicle input and frames run
  // while a game is in progress, as they do inside `play`.
  void setLive(bool live) { live_ = live; }
  // Called before the runner writes to the terminal, so that a prompt can step aside.
  void beforeOutput(std::function<void()> hook) { beforeOutput_ = std::move(hook); }
  // The host time of the runner's next work of its own (a timed step; with a window, its next
  // vehicle input, frame or look at the keys); none when only a command can start anything.
  [[nodiscard]] std::optional<Nanoseconds> nextDue() const;
  // Does the work that is due now: timed steps, then the window's keys and frames.
  void runDue();
  [[nodiscard]] Nanoseconds now() const { return host_.now(); }
  // The person closed the window: the session is over.
  [[nodiscard]] bool closed() const { return closed_; }
  [[nodiscard]] const Host &host() const { return host_; }
  [[nodiscard]] const RunSettings &settings() const { return settings_; }

  // The worst outcome so far.
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] std::size_t failedExpectations() const { return failed_; }
  [[nodiscard]] std::size_t expectations() const { return expectations_; }
  [[nodiscard]] const std::vector<std::filesystem::path> &snapshots() const { return snapshots_; }
  [[nodiscard]] std::filesystem::path configFile() const;

private:
  void fail(std::string_view where, const std::string &message);
  void saveConfig(const ConfigValues &values);
  void noteLogWrite(std::error_code failure);
  bool error(std::string_view where, const std::string &message);
  void pass(double seconds, bool playing);
  void expectLog(std::string_view where, const std::string &text);
  void expectCvar(std::string_view where, const std::string &name, const std::string &text);
  void expectSaved(std::string_view where, const std::string &name, const std::string &text);
  bool snapshot(std::string_view where, const std::string &file);
  void aboutToWrite();
  // Sleeps until `deadline`, looking at the window's keys meanwhile.
  void waitUntil(Nanoseconds deadline);
  void drawFrame();
  void handleWindowInputs();
  void updateTitle();

  RunSettings settings_;
  std::ostream &out_;
  std::ostream &err_;
  // Declared before everything that writes into the folder, so that it is released last.
  platform::DataFolderLock lock_;
  // Declared before the host and the session: a module still loaded when the runner goes is
  // unloaded by the session, and its last log lines and save must still find the files.
  LogFile consoleLog_;
  bool logFailing_ = false;
  // config.cfg's lines as they were read, so that every save keeps what hostsim cannot read.
  ConfigLayout configLayout_;
  std::size_t savesWritten_ = 0;
  // Saves since the last one that reached the disk, and why the latest failed.
  std::size_t failedSaves_ = 0;
  std::string saveProblem_;
  bool unloadedAtFinish_ = false;
  std::ofstream trace_;
  Host host_{Host::ClockMode::Steady};
  PluginSession session_;
  Vector2 canvasSize_;
  // The console-log line after the one the latest `expect log` matched.
  std::size_t logCursor_ = 0;
  int status_ = Success;
  std::size_t failed_ = 0;
  std::size_t expectations_ = 0;
  std::vector<std::filesystem::path> snapshots_;

  std::function<void()> beforeOutput_;
  std::unique_ptr<LiveView> view_;
  // The ball's speed the window's keys start from.
  double kph_ = 0.0;
  // The live game's vehicle input and frames, counted from when the game came on.
  Nanoseconds liveStart_ = 0;
  std::int64_t liveTick_ = 1;
  std::int64_t liveFrame_ = 1;
  // Frames shown while a game was in progress, and for how long: the window's frame rate.
  std::uint64_t gameFrames_ = 0;
  Nanoseconds gameTime_ = 0;
  std::uint64_t gameIntervals_ = 0;
  std::optional<Nanoseconds> lastGameFrame_;
  bool live_ = false;
  bool closed_ = false;
  // Something changed since the window's last frame.
  bool changed_ = true;
  bool liveInGame_ = false;
  bool renderProblemReported_ = false;
};

} // namespace hostsim::cli
