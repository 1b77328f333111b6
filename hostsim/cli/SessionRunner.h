// One run of the command-line host: a simulated host, the plug-in module on it, and the session
// commands dispatched against them in order, to the data folder, the pacer, the live window and
// the expectations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "DataFolder.h"
#include "Expectations.h"
#include "Pacer.h"
#include "RunOutput.h"
#include "SessionScript.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace hostsim::cli {

enum ExitStatus : std::uint8_t {
  Success = 0,
  // An `expect` did not hold.
  ExpectationFailed = 1,
  // A usage error, a script that cannot be read, a module that cannot be loaded, a file that
  // cannot be written.
  Error = 2,
  // The module broke a contract of the host interface (and nothing above went wrong): every
  // breach is counted and named at the end of the run.
  ContractBroken = 3,
  // `run --window`: the person closed the window before the scripts' end.
  WindowClosed = 4,
  // The window's display went away (the X server ended or broke the connection): as SIGHUP.
  DisplayLost = 129,
};

// The breaches of one run with one description, in the order first seen.
struct BreachesSeen {
  std::string description;
  std::int64_t count = 0;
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

  // How many lines the plug-in has logged so far.
  [[nodiscard]] std::size_t loggedLines() const { return host_.consoleLog().size(); }
  // Between commands, as at a console: with a window, the game's vehicle input and frames run
  // while a game is in progress, as they do inside `play`.
  void setLive(bool live) { pacer_.setLive(live); }
  // Called before the runner writes to the terminal, so that a prompt can step aside.
  void beforeOutput(std::function<void()> hook) { output_.beforeOutput(std::move(hook)); }
  // The host time of the runner's next work of its own (a timed step; with a window, its next
  // vehicle input, frame or look at the keys); none when only a command can start anything. A
  // driver that waits for its next command (the console at its prompt) waits no longer, then
  // calls `runDue`.
  [[nodiscard]] std::optional<Nanoseconds> nextDue() const { return pacer_.nextDue(); }
  // Does the work that is due now: timed steps, then the window's keys and frames.
  void runDue() { pacer_.runDue(); }
  [[nodiscard]] Nanoseconds now() const { return host_.now(); }
  // The person closed the window, or its display went away: the session is over.
  [[nodiscard]] bool closed() const;
  // The window's display went away: the session ends as on a hang-up.
  [[nodiscard]] bool displayLost() const;
  [[nodiscard]] const Host &host() const { return host_; }
  [[nodiscard]] const RunSettings &settings() const { return settings_; }

  // The worst outcome so far.
  [[nodiscard]] int status() const;
  // A driver that forgives a command it saw refused (a line typed at a prompt) puts the status
  // back to what it was before it.
  void restoreStatus(int status) { status_ = status; }
  [[nodiscard]] std::size_t failedExpectations() const { return expectations_.failed(); }
  // Every breach of the host's contracts so far, by description.
  [[nodiscard]] const std::vector<BreachesSeen> &breaches() const { return breaches_; }
  [[nodiscard]] std::size_t expectations() const { return expectations_.checked(); }
  [[nodiscard]] const std::vector<std::filesystem::path> &snapshots() const { return snapshots_; }

private:
  bool error(std::string_view where, const std::string &message);
  bool openTrace();
  bool snapshot(std::string_view where, const std::string &file);
  // One frame of the game: in the window when there is one.
  void drawFrame();

  RunSettings settings_;
  RunOutput output_;
  // Declared before the host and the session: a module still loaded when the runner goes is
  // unloaded by the session, and its last log lines and save must still find the files.
  DataFolder folder_;
  std::ofstream trace_;
  Host host_{Host::ClockMode::Steady};
  PluginSession session_;
  Vector2 canvasSize_;
  Expectations expectations_;
  std::unique_ptr<LiveView> view_;
  Pacer pacer_;
  int status_ = Success;
  bool unloadedAtFinish_ = false;
  bool displayLost_ = false;
  std::vector<std::filesystem::path> snapshots_;
  std::vector<BreachesSeen> breaches_;
};

} // namespace hostsim::cli
