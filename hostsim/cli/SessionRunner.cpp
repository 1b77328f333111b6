// Session commands dispatched against the simulated host with the real module loaded.
#include "SessionRunner.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "CrashReport.h"
#include "LiveView.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#ifdef HOSTSIM_HAVE_CAIRO
#include "hostsim/CairoCanvas.h"
#endif

namespace hostsim::cli {

// The same macro picks the body of `snapshot`, so a build that answers false here refuses each
// snapshot command with NoSnapshotsMessage.
bool snapshotsAvailable() {
#ifdef HOSTSIM_HAVE_CAIRO
  return true;
#else
  return false;
#endif
}

namespace {

// Why a trace file cannot be opened, in the user's terms where the file system tells them.
std::string traceProblem(const std::filesystem::path &file, int failure) {
  // Taking an error code keeps these queries from throwing while another failure is being
  // reported; its value is not looked at.
  std::error_code ignored;
  const std::filesystem::path folder = file.parent_path();
  // A bare file name such as "trace.txt" has an empty parent path, which means the current folder,
  // so there is no folder to check.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
    return "its folder " + folder.string() + " does not exist";
  }
  if (std::filesystem::is_directory(file, ignored)) {
    return "it is a folder";
  }
  return failure != 0 ? std::generic_category().message(failure) : std::string("cannot open it");
}

} // namespace

// Members are built in the order the header declares them, not the order written here: the output
// before the folder and the expectations that report to it, the host before the session. The
// settings are moved first, so later initializers read `settings_`, not the parameter. The pacer's
// callbacks hold `this`, and commands that come from the window run under the name "<window>".
SessionRunner::SessionRunner(RunSettings settings, std::ostream &out, std::ostream &err)
    : settings_(std::move(settings)), output_(out, err), folder_(settings_.dataFolder, output_),
      session_(host_, settings_.modulePath), canvasSize_(settings_.canvasSize),
      expectations_(host_, folder_.configFile(), output_),
      pacer_(
          host_, [this] { drawFrame(); },
          [this](const script::ScriptLine &line) { run("<window>", line); }) {}

// Defined here because the header only declares LiveView, and the unique_ptr needs the whole type
// to delete it.
SessionRunner::~SessionRunner() = default;

bool SessionRunner::start() {
  // The trace file is opened only once the folder is taken, so a refused folder leaves an existing
  // trace file untouched.
  if (!folder_.take(host_) || !openTrace()) {
    status_ = Error;
    return false;
  }
  reportCrashes();
  if (settings_.window) {
    try {
      view_ = std::make_unique<LiveView>(canvasSize_);
    } catch (const std::exception &problem) {
      output_.err() << "hostsim: --window: " << problem.what() << "\n";
      status_ = Error;
      return false;
    }
    view_->showTitle(host_);
    // The pacer gets a bare pointer; `view_` stays the owner, and `finish` takes the pointer back
    // before it destroys the window.
    pacer_.showIn(view_.get());
  }
  if (!folder_.openConsoleLog()) {
    status_ = Error;
    return false;
  }
  // Quiet silences the terminal only; console.log gets each line either way.
  host_.onLogLine([this](std::string_view line) {
    folder_.appendLog(line);
    if (!settings_.quiet) {
      output_.out() << line << '\n' << std::flush;
    }
  });
  host_.onConfigWritten([this](const ConfigValues &values) { folder_.save(values); });
  host_.onBreach([this](Breach /*breach*/, std::string_view description) {
    // Breaches are grouped by their text: the same description three times is one entry with a
    // count of 3. New entries go to the end, which keeps the order first seen.
    const auto seen = std::find_if(breaches_.begin(), breaches_.end(), [&](const auto &entry) {
      return entry.description == description;
    });
    if (seen != breaches_.end()) {
      ++seen->count;
    } else {
      breaches_.push_back({std::string(description), 1});
    }
  });
  return true;
}

bool SessionRunner::openTrace() {
  if (!settings_.traceFile) {
    return true;
  }
  // Opening a stream need not set errno, so it is cleared first; a value other than zero
  // afterwards does not stem from an older call.
  errno = 0;
  trace_.open(*settings_.traceFile, std::ios::binary | std::ios::trunc);
  if (!trace_) {
    // Saved at once, since writing the message can change errno.
    const int failure = errno;
    output_.err() << "hostsim: cannot write the trace file " << settings_.traceFile->string()
                  << ": " << traceProblem(*settings_.traceFile, failure) << "\n";
    return false;
  }
  // Each line reaches the file before the plug-in is called again, so that a crash loses none.
  host_.setTraceSink([this](std::string_view line) {
    trace_.write(line.data(), static_cast<std::streamsize>(line.size()));
    trace_.put('\n');
    trace_.flush();
  });
  return true;
}

// False without a window, and false again once `finish` has destroyed it, so a driver has to ask
// before then.
bool SessionRunner::closed() const {
  return view_ && view_->closed();
}

// `finish` stores the answer before the window goes, so this one still holds afterwards.
bool SessionRunner::displayLost() const {
  return displayLost_ || (view_ && view_->displayLost());
}

// Not a plain maximum of the exit codes: one breach and two failed expectations give 3, but with
// an Error as well the result is 2.
int SessionRunner::status() const {
  // A run that could not do what it was asked says so first; a broken contract outweighs a
  // failed expectation, which it may well have caused.
  if (status_ == Error) {
    return Error;
  }
  if (!breaches_.empty()) {
    return ContractBroken;
  }
  return std::max(status_,
                  static_cast<int>(expectations_.failed() > 0 ? ExpectationFailed : Success));
}

// Always returns false, so that a command can report and stop the run in one statement.
bool SessionRunner::error(std::string_view where, const std::string &message) {
  status_ = Error;
  output_.err() << where << ": " << message << "\n" << std::flush;
  return false;
}

// A failed `expect` does not make this false: the expectations count it, `status` picks it up and
// the script goes on.
bool SessionRunner::run(std::string_view where, const script::ScriptLine &line) {
  using script::CommandKind;
  const script::Command &command = line.command;
  // Whatever the previous command did, and however long it took, the steps that came due
  // meanwhile run before this one, and the trace shows them above its line.
  host_.runDueTimeouts();
  std::string note(where);
  note.push_back(' ');
  note.append(line.source);
  host_.traceNote(note);
  noteScriptLine(where, line.source);

  // Whatever the command does, the window shows its outcome.
  if (view_) {
    // Marked ahead of the command, so that one that returns early with an error is covered too.
    view_->markChanged();
  }
  try {
    switch (command.kind) {
    case CommandKind::Load:
      if (session_.loaded()) {
        return error(where, "the module is already loaded (unload it first)");
      }
      session_.load();
      break;
    case CommandKind::Unload:
      if (!session_.loaded()) {
        return error(where, "the module is not loaded (load it first)");
      }
      session_.unload();
      break;
    case CommandKind::Play:
      pacer_.pass(command.seconds, true);
      break;
    case CommandKind::Idle:
      pacer_.pass(command.seconds, false);
      break;
    case CommandKind::Tick:
      raiseVehicleInput(host_);
      break;
    case CommandKind::Frame:
      drawFrame();
      break;
    case CommandKind::Goal:
      raiseGoal(host_);
      break;
    case CommandKind::Game:
      host_.setInGame(command.on);
      break;
    case CommandKind::Server:
      host_.setGameStateValid(command.on);
      break;
    // Both give the ball back after a `ball none`. The reader fills only X for `kph`, so Y and Z
    // keep the defaults of a new Command.
    case CommandKind::Ball:
    case CommandKind::Kph:
      host_.setBallValid(true);
      host_.setBallVelocity(command.velocity);
      break;
    case CommandKind::BallNone:
      host_.setBallValid(false);
      break;
    case CommandKind::Console: {
      const ConsoleOutcome outcome = host_.enterConsoleLine(command.text);
      // Only a line the host cannot read ends the run; any other outcome goes on, with its
      // message, if it has one, shown after "] ".
      if (outcome.kind == ConsoleOutcome::Kind::Unreadable) {
        return error(where, "the host console refused the line: " + outcome.message);
      }
      if (!outcome.message.empty()) {
        output_.out() << "] " << outcome.message << '\n' << std::flush;
      }
      break;
    }
    case CommandKind::Canvas:
      // Draws nothing by itself; the size counts from the next frame or snapshot.
      canvasSize_ = command.canvasSize;
      break;
    case CommandKind::Snapshot:
      return snapshot(where, command.text);
    case CommandKind::FaultCvar:
      host_.refuseNextRegistration(command.name);
      break;
    case CommandKind::ExpectLog:
      expectations_.log(where, command.text);
      break;
    case CommandKind::ExpectCvar:
      expectations_.cvar(where, command.name, command.text);
      break;
    case CommandKind::ExpectSaved:
      expectations_.saved(where, command.name, command.text);
      break;
    }
  } catch (const std::exception &problem) {
    // Whatever a command throws as a std::exception, such as a module that fails to load, becomes
    // a reported error at its script line.
    return error(where, problem.what());
  }
  return true;
}

void SessionRunner::drawFrame() {
  if (view_) {
    view_->showFrame(host_, canvasSize_, output_);
  } else {
    // Without a window the host still draws its frame, on a canvas made for this one call.
    NullCanvas canvas(canvasSize_);
    host_.drawFrame(canvas);
  }
}

// Draws a new frame on a canvas of its own at the current size, with or without a window; it does
// not copy what the window shows.
bool SessionRunner::snapshot(std::string_view where, const std::string &file) {
#ifdef HOSTSIM_HAVE_CAIRO
  const DataFolder::SnapshotTarget target = folder_.snapshotTarget(file);
  if (!target.refusal.empty()) {
    return error(where, target.refusal);
  }
  const std::filesystem::path &path = target.path;
  std::error_code failure;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), failure);
    // A folder that already exists is no failure.
    if (failure) {
      return error(where, "cannot make the folder for " + path.string() + ": " + failure.message());
    }
  }
  try {
    CairoCanvas canvas(canvasSize_);
    host_.drawFrame(canvas);
    canvas.writePng(path);
  } catch (const RenderError &problem) {
    // Only drawing and writing errors get this wording; other exceptions pass on to the handler in
    // `run`.
    return error(where, std::string("cannot write the snapshot: ") + problem.what());
  }
  // Named as the script named it, inside the folder as the user gave it.
  snapshots_.push_back(folder_.path() / file);
  return true;
#else
  (void)file;
  return error(where, std::string(NoSnapshotsMessage));
#endif
}

// The order matters: the module is unloaded while the log, the trace and the window still work,
// because its last lines and its config go through them. Only then do the window, the folder and
// the trace end.
void SessionRunner::finish() {
  if (session_.loaded()) {
    host_.traceNote("end of the run: unload");
    try {
      session_.unload();
      // Reached only when the unload did not throw; a module the script unloaded itself leaves it
      // false.
      unloadedAtFinish_ = true;
    } catch (const std::exception &problem) {
      error("hostsim",
            std::string("unloading the module at the end of the run: ") + problem.what());
    }
  }
  if (view_) {
    if (const auto summary = view_->playSummary()) {
      output_.out() << "window: " << *summary << "\n";
    }
  }
  // Before the reset below, or the pacer would keep a pointer to a destroyed window.
  pacer_.showIn(nullptr);
  displayLost_ = displayLost();
  view_.reset();
  if (!folder_.close()) {
    status_ = Error;
  }
  trace_.flush();
  // A stream keeps its failed state, so a write that went wrong at any time in the run, on a full
  // disk for example, is reported here.
  if (settings_.traceFile && !trace_) {
    error("hostsim", "cannot write the trace file " + settings_.traceFile->string());
  }
}

// Meant for after `finish`, which sets the flag and closes the folder.
std::string SessionRunner::savedSummary() const {
  return folder_.savedSummary(unloadedAtFinish_);
}

} // namespace hostsim::cli
