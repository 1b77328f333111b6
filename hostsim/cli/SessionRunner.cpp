// Playing session commands against the simulated host with the real module loaded, in real time.
#include "SessionRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "LiveView.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/platform/Interruption.h"
#ifdef HOSTSIM_HAVE_CAIRO
#include "hostsim/CairoCanvas.h"
#endif

namespace hostsim::cli {

namespace {

// While a game is in progress: vehicle input 120 times a second, a frame 60 times.
constexpr std::int64_t TicksPerSecond = 120;
constexpr std::int64_t FramesPerSecond = 60;
// How often a window's keys are looked at while nothing else is due.
constexpr Nanoseconds WindowLookInterval = NanosecondsPerSecond / 100;
// The speeds the window's keys move the ball between.
constexpr double MaxWindowKph = 999.0;

// The longest a wait goes without looking for a close request.
constexpr Nanoseconds MaxUnwatchedWait = NanosecondsPerSecond / 20;

// A text as a script would write it, so that a message can be pasted back into one.
std::string scriptText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

Nanoseconds toNanoseconds(double seconds) {
  return static_cast<Nanoseconds>(
      std::llround(seconds * static_cast<double>(NanosecondsPerSecond)));
}

// The time of the `index`th of `perSecond` evenly spaced events after `start`, without drift.
Nanoseconds eventTime(Nanoseconds start, std::int64_t index, std::int64_t perSecond) {
  return start + index * NanosecondsPerSecond / perSecond;
}

} // namespace

bool snapshotsAvailable() {
#ifdef HOSTSIM_HAVE_CAIRO
  return true;
#else
  return false;
#endif
}

SessionRunner::SessionRunner(RunSettings settings, std::ostream &out, std::ostream &err)
    : settings_(std::move(settings)), out_(out), err_(err), session_(host_, settings_.modulePath),
      canvasSize_(settings_.canvasSize) {}

SessionRunner::~SessionRunner() = default;

std::filesystem::path SessionRunner::configFile() const {
  return settings_.dataFolder / "config.cfg";
}

bool SessionRunner::start() {
  std::error_code failure;
  std::filesystem::create_directories(settings_.dataFolder, failure);
  if (failure) {
    err_ << "hostsim: cannot make the data folder " << settings_.dataFolder.string() << ": "
         << failure.message() << "\n";
    status_ = Error;
    return false;
  }
  std::string refused;
  if (!lock_.acquire(settings_.dataFolder, refused)) {
    err_ << "hostsim: " << refused << "\n";
    status_ = Error;
    return false;
  }
  // Under the lock no other host saves here, so a temporary file is a killed run's.
  removeLeftoverTemporaries(configFile());

  try {
    ConfigReading reading = readConfigFile(configFile());
    for (const auto &line : describeProblems(configFile(), reading)) {
      err_ << line << "\n";
    }
    for (const auto &[name, value] : reading.values) {
      host_.setSavedValue(name, value);
    }
    configLayout_ = std::move(reading.layout);
  } catch (const ConfigError &problem) {
    err_ << "hostsim: " << problem.what() << "\n";
    status_ = Error;
    return false;
  }

  if (settings_.traceFile) {
    trace_.open(*settings_.traceFile, std::ios::binary | std::ios::trunc);
    if (!trace_) {
      err_ << "hostsim: cannot write the trace file " << settings_.traceFile->string() << "\n";
      status_ = Error;
      return false;
    }
    host_.setTraceSink([this](std::string_view line) {
      trace_.write(line.data(), static_cast<std::streamsize>(line.size()));
      trace_.put('\n');
    });
  }

  if (settings_.window) {
    try {
      view_ = std::make_unique<LiveView>(canvasSize_);
    } catch (const std::exception &problem) {
      err_ << "hostsim: --window: " << problem.what() << "\n";
      status_ = Error;
      return false;
    }
    updateTitle();
  }

  std::string problem;
  if (!consoleLog_.open(settings_.dataFolder / "console.log", problem)) {
    err_ << "hostsim: " << problem << "\n";
    status_ = Error;
    return false;
  }
  host_.onLogLine([this](std::string_view line) {
    noteLogWrite(consoleLog_.append(line));
    if (!settings_.quiet) {
      aboutToWrite();
      out_ << line << '\n' << std::flush;
    }
  });
  host_.onConfigWritten([this](const ConfigValues &values) { saveConfig(values); });
  return true;
}

void SessionRunner::saveConfig(const ConfigValues &values) {
  // Called from inside the plug-in's own call: nothing may be thrown back into it.
  try {
    writeConfigFile(configFile(), configLayout_, values);
    ++savesWritten_;
    if (failedSaves_ > 0) {
      aboutToWrite();
      err_ << "hostsim: config.cfg saved again, after " << failedSaves_ << " failed save"
           << (failedSaves_ == 1 ? "" : "s") << "\n"
           << std::flush;
      failedSaves_ = 0;
      saveProblem_.clear();
    }
  } catch (const ConfigError &problem) {
    // Reported when the failure starts; every later save tries again, and the end of the run
    // says whether one got through.
    if (failedSaves_ == 0) {
      aboutToWrite();
      err_ << "hostsim: a save of config.cfg failed: " << problem.what()
           << "; hostsim tries again at every save\n"
           << std::flush;
    }
    ++failedSaves_;
    saveProblem_ = problem.what();
  }
}

void SessionRunner::noteLogWrite(std::error_code failure) {
  if (failure && !logFailing_) {
    aboutToWrite();
    err_ << "hostsim: cannot write " << consoleLog_.path().string() << ": " << failure.message()
         << "; its lines wait and are written when it takes them again\n"
         << std::flush;
    logFailing_ = true;
  } else if (!failure && logFailing_) {
    aboutToWrite();
    err_ << "hostsim: " << consoleLog_.path().string()
         << " written again, with every line that waited\n"
         << std::flush;
    logFailing_ = false;
  }
}

void SessionRunner::fail(std::string_view where, const std::string &message) {
  ++failed_;
  status_ = std::max(status_, static_cast<int>(ExpectationFailed));
  aboutToWrite();
  err_ << where << ": " << message << "\n" << std::flush;
}

bool SessionRunner::error(std::string_view where, const std::string &message) {
  status_ = Error;
  aboutToWrite();
  err_ << where << ": " << message << "\n" << std::flush;
  return false;
}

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

  // Whatever the command does, the window shows its outcome.
  changed_ = true;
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
      pass(command.seconds, true);
      break;
    case CommandKind::Idle:
      pass(command.seconds, false);
      break;
    case CommandKind::Tick:
      raiseVehicleInput(host_);
      break;
    case CommandKind::Frame:
      if (view_) {
        drawFrame();
      } else {
        NullCanvas canvas(canvasSize_);
        host_.drawFrame(canvas);
      }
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
    case CommandKind::Ball:
    case CommandKind::Kph:
      host_.setBallValid(true);
      host_.setBallVelocity(command.velocity);
      kph_ = kphForVelocity(command.velocity);
      break;
    case CommandKind::BallNone:
      host_.setBallValid(false);
      break;
    case CommandKind::Console: {
      const ConsoleOutcome outcome = host_.enterConsoleLine(command.text);
      if (outcome.kind == ConsoleOutcome::Kind::Unreadable) {
        return error(where, "the host console refused the line: " + outcome.message);
      }
      if (!outcome.message.empty()) {
        aboutToWrite();
        out_ << "] " << outcome.message << '\n' << std::flush;
      }
      break;
    }
    case CommandKind::Canvas:
      canvasSize_ = command.canvasSize;
      break;
    case CommandKind::Snapshot:
      return snapshot(where, command.text);
    case CommandKind::FaultCvar:
      host_.refuseNextRegistration(command.name);
      break;
    case CommandKind::ExpectLog:
      expectLog(where, command.text);
      break;
    case CommandKind::ExpectCvar:
      expectCvar(where, command.name, command.text);
      break;
    case CommandKind::ExpectSaved:
      expectSaved(where, command.name, command.text);
      break;
    }
  } catch (const std::exception &problem) {
    return error(where, problem.what());
  }
  return true;
}

std::size_t SessionRunner::runDueTimeouts() {
  return host_.runDueTimeouts();
}

std::optional<Nanoseconds> SessionRunner::timeUntilNextTimeout() const {
  const auto due = host_.nextTimeoutDue();
  if (!due) {
    return std::nullopt;
  }
  return std::max<Nanoseconds>(*due - host_.now(), 0);
}

void SessionRunner::pass(double seconds, bool playing) {
  const Nanoseconds start = host_.now();
  const Nanoseconds end = start + toNanoseconds(seconds);
  // The game's progress is the script's to change, so it holds for the whole span.
  const bool inGame = playing && host_.inGame();
  std::int64_t tick = 1;
  std::int64_t frame = 1;
  while (true) {
    // Between two host events is where a close request stops the session.
    if (platform::interruption() != 0) {
      return;
    }
    Nanoseconds next = end;
    if (inGame) {
      next = std::min(
          {next, eventTime(start, tick, TicksPerSecond), eventTime(start, frame, FramesPerSecond)});
    }
    if (const auto due = host_.nextTimeoutDue(); due && *due < next) {
      next = *due;
    }
    waitUntil(next);
    if (closed_ || platform::interruption() != 0) {
      return;
    }
    if (host_.now() < next) {
      continue;
    }
    const Nanoseconds now = host_.now();
    if (host_.runDueTimeouts() > 0) {
      changed_ = true;
    }
    if (inGame && now >= eventTime(start, tick, TicksPerSecond)) {
      raiseVehicleInput(host_);
      // A host that fell behind skips the inputs it missed rather than bursting them.
      while (eventTime(start, tick, TicksPerSecond) <= now) {
        ++tick;
      }
    }
    if (inGame && now >= eventTime(start, frame, FramesPerSecond)) {
      if (view_) {
        drawFrame();
      } else {
        NullCanvas canvas(canvasSize_);
        host_.drawFrame(canvas);
      }
      while (eventTime(start, frame, FramesPerSecond) <= now) {
        ++frame;
      }
    }
    if (view_ && (!inGame || changed_)) {
      if (changed_) {
        drawFrame();
      }
      updateTitle();
    }
    if (now >= end) {
      return;
    }
  }
}

void SessionRunner::waitUntil(Nanoseconds deadline) {
  // A sleep does not end at a signal, so a long wait is cut up to look for close requests.
  while (!closed_ && platform::interruption() == 0) {
    if (view_) {
      handleWindowInputs();
      if (closed_) {
        return;
      }
    }
    const Nanoseconds left = deadline - host_.now();
    if (left <= 0) {
      return;
    }
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(std::min(left, view_ ? WindowLookInterval : MaxUnwatchedWait)));
  }
}

std::optional<Nanoseconds> SessionRunner::nextDue() const {
  std::optional<Nanoseconds> due = host_.nextTimeoutDue();
  const auto earlier = [&due](Nanoseconds time) {
    if (!due || time < *due) {
      due = time;
    }
  };
  if (view_ && !closed_) {
    const Nanoseconds now = host_.now();
    earlier(now + WindowLookInterval);
    if (live_ && host_.inGame()) {
      if (!liveInGame_ || changed_) {
        earlier(now);
      } else {
        earlier(eventTime(liveStart_, liveTick_, TicksPerSecond));
        earlier(eventTime(liveStart_, liveFrame_, FramesPerSecond));
      }
    } else if (changed_) {
      earlier(now);
    }
  }
  return due;
}

void SessionRunner::runDue() {
  if (host_.runDueTimeouts() > 0) {
    changed_ = true;
  }
  if (!view_) {
    return;
  }
  handleWindowInputs();
  if (closed_) {
    return;
  }
  const bool inGame = live_ && host_.inGame();
  const Nanoseconds now = host_.now();
  if (inGame && !liveInGame_) {
    liveStart_ = now;
    liveTick_ = 1;
    liveFrame_ = 1;
  }
  liveInGame_ = inGame;
  if (inGame && now >= eventTime(liveStart_, liveTick_, TicksPerSecond)) {
    raiseVehicleInput(host_);
    while (eventTime(liveStart_, liveTick_, TicksPerSecond) <= now) {
      ++liveTick_;
    }
  }
  if (inGame && now >= eventTime(liveStart_, liveFrame_, FramesPerSecond)) {
    drawFrame();
    while (eventTime(liveStart_, liveFrame_, FramesPerSecond) <= now) {
      ++liveFrame_;
    }
  } else if (changed_) {
    // A key's goal, a typed command or a timed step shows at once, not at the next frame.
    drawFrame();
  }
  updateTitle();
}

void SessionRunner::drawFrame() {
  const Nanoseconds now = host_.now();
  if (host_.inGame()) {
    ++gameFrames_;
    // Frames a short gap apart are one stretch of play; a longer gap is time without a game.
    if (lastGameFrame_ && now - *lastGameFrame_ < NanosecondsPerSecond / 10) {
      gameTime_ += now - *lastGameFrame_;
      ++gameIntervals_;
    }
    lastGameFrame_ = now;
  } else {
    lastGameFrame_.reset();
  }
  try {
    view_->draw(host_, canvasSize_);
  } catch (const std::exception &problem) {
    // A canvas the renderer refuses (0x0) leaves the window showing the last frame.
    if (!renderProblemReported_) {
      renderProblemReported_ = true;
      aboutToWrite();
      err_ << "hostsim: the window cannot show this canvas: " << problem.what() << "\n";
    }
  }
  changed_ = false;
}

void SessionRunner::handleWindowInputs() {
  std::vector<WindowInput> inputs;
  view_->poll(inputs);
  for (const WindowInput input : inputs) {
    std::string command;
    const auto speed = [this](double change) {
      const double kph = std::clamp(std::round(kph_) + change, 0.0, MaxWindowKph);
      return "kph " + std::to_string(static_cast<int>(kph));
    };
    switch (input) {
    case WindowInput::Goal:
      command = "goal";
      break;
    case WindowInput::Faster:
      command = speed(1.0);
      break;
    case WindowInput::Slower:
      command = speed(-1.0);
      break;
    case WindowInput::MuchFaster:
      command = speed(10.0);
      break;
    case WindowInput::MuchSlower:
      command = speed(-10.0);
      break;
    case WindowInput::ToggleGame:
      command = host_.inGame() ? "game off" : "game on";
      break;
    case WindowInput::Close:
      closed_ = true;
      return;
    case WindowInput::Redraw:
      changed_ = true;
      continue;
    }
    script::ParsedLine parsed = script::parseLine(command);
    if (parsed.command) {
      run("<window>", {0, std::move(parsed.source), std::move(*parsed.command)});
    }
  }
}

void SessionRunner::updateTitle() {
  std::string title = "hostsim: " + std::to_string(std::lround(kph_)) + " KPH, ";
  if (const auto attempts = host_.variableValue("velorim_shots"); attempts && session_.loaded()) {
    title += "Attempts: " + *attempts;
  } else {
    title += "no plug-in loaded";
  }
  title += host_.inGame() ? ", game on" : ", no game";
  title += " (G goal, Up/Down speed, Space game, Esc close)";
  view_->setTitle(title);
}

void SessionRunner::aboutToWrite() {
  if (beforeOutput_) {
    beforeOutput_();
  }
}

void SessionRunner::expectLog(std::string_view where, const std::string &text) {
  ++expectations_;
  const auto &log = host_.consoleLog();
  const auto from = log.begin() + static_cast<std::ptrdiff_t>(std::min(logCursor_, log.size()));
  const auto found = std::find(from, log.end(), text);
  if (found != log.end()) {
    logCursor_ = static_cast<std::size_t>(found - log.begin()) + 1;
    return;
  }
  std::string message = "expected log line " + scriptText(text);
  message += logCursor_ == 0 ? std::string(" in the console log")
                             : " after console-log line " + std::to_string(logCursor_) + " (" +
                                   scriptText(log[logCursor_ - 1]) + ")";
  const auto earlier = std::find(log.begin(), from, text);
  if (earlier != from) {
    message += ", found it only earlier, at line " +
               std::to_string(static_cast<std::size_t>(earlier - log.begin()) + 1);
  } else if (from == log.end()) {
    message += ", found no line after it";
  } else {
    message += ", found " + std::to_string(log.end() - from) + " other line" +
               (log.end() - from == 1 ? "" : "s") + ", the next being " + scriptText(*from);
  }
  fail(where, message);
}

void SessionRunner::expectCvar(std::string_view where, const std::string &name,
                               const std::string &text) {
  ++expectations_;
  const auto value = host_.variableValue(name);
  if (!value) {
    fail(where,
         "expected " + name + " " + scriptText(text) + ", found no such variable registered");
  } else if (*value != text) {
    fail(where, "expected " + name + " " + scriptText(text) + ", found " + scriptText(*value));
  }
}

void SessionRunner::expectSaved(std::string_view where, const std::string &name,
                                const std::string &text) {
  ++expectations_;
  const std::string expected =
      "expected config.cfg to hold " + name + " " + scriptText(text) + ", found ";
  ConfigReading reading;
  try {
    reading = readConfigFile(configFile());
  } catch (const ConfigError &problem) {
    fail(where, expected + "a file that cannot be read (" + problem.what() + ")");
    return;
  }
  const auto saved = reading.values.find(name);
  if (saved == reading.values.end()) {
    std::error_code ignored;
    fail(where,
         expected + (std::filesystem::exists(configFile(), ignored) ? "nothing saved for it"
                                                                    : "no config.cfg written yet"));
  } else if (saved->second != text) {
    fail(where, expected + scriptText(saved->second));
  }
}

bool SessionRunner::snapshot(std::string_view where, const std::string &file) {
#ifdef HOSTSIM_HAVE_CAIRO
  const std::filesystem::path path = settings_.dataFolder / file;
  std::error_code failure;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), failure);
    if (failure) {
      return error(where, "cannot make the folder for " + path.string() + ": " + failure.message());
    }
  }
  try {
    CairoCanvas canvas(canvasSize_);
    host_.drawFrame(canvas);
    canvas.writePng(path);
  } catch (const RenderError &problem) {
    return error(where, std::string("cannot write the snapshot: ") + problem.what());
  }
  snapshots_.push_back(path);
  return true;
#else
  (void)file;
  return error(where, std::string(NoSnapshotsMessage));
#endif
}

void SessionRunner::finish() {
  if (session_.loaded()) {
    host_.traceNote("end of the run: unload");
    try {
      session_.unload();
      unloadedAtFinish_ = true;
    } catch (const std::exception &problem) {
      error("hostsim",
            std::string("unloading the module at the end of the run: ") + problem.what());
    }
  }
  if (view_ && gameIntervals_ > 0 && gameTime_ > 0) {
    aboutToWrite();
    out_ << "window: " << gameFrames_ << " frames while a game was in progress, "
         << std::lround(static_cast<double>(gameIntervals_) * NanosecondsPerSecond /
                        static_cast<double>(gameTime_))
         << " a second\n";
  }
  view_.reset();
  noteLogWrite(consoleLog_.flushWaiting());
  if (consoleLog_.waiting()) {
    error("hostsim",
          "the last lines of the console log did not reach " + consoleLog_.path().string());
  }
  if (failedSaves_ > 0) {
    // The module's log says it saved; this says what did not reach the disk.
    error("hostsim", "the last " + std::to_string(failedSaves_) + " save" +
                         (failedSaves_ == 1 ? " of config.cfg did" : "s of config.cfg did") +
                         " not reach the disk (" + saveProblem_ +
                         "); it holds what was saved before");
  }
  trace_.flush();
  if (settings_.traceFile && !trace_) {
    error("hostsim", "cannot write the trace file " + settings_.traceFile->string());
  }
}

std::string SessionRunner::savedSummary() const {
  std::string text = unloadedAtFinish_ ? "the module was unloaded; " : "";
  if (failedSaves_ > 0) {
    text += "the last save of config.cfg failed (" + saveProblem_ + ")";
  } else if (savesWritten_ == 0) {
    text += "nothing was saved to config.cfg";
  } else {
    text += configFile().string() + " saved (" + std::to_string(savesWritten_) + " save" +
            (savesWritten_ == 1 ? "" : "s") + " this run)";
  }
  text += consoleLog_.waiting() ? "; console.log misses its last lines" : "; console.log complete";
  return text;
}

} // namespace hostsim::cli
