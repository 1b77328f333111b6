// The data folder's files through one run: taken, read, written at every save and log line,
// and accounted for at the end.
#include "DataFolder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <ostream>
#include <utility>

#include "Quoting.h"
#include "hostsim/FileFaults.h"
#include "hostsim/platform/Files.h"

namespace hostsim::cli {

DataFolder::DataFolder(std::filesystem::path folder, RunOutput &output)
    : folder_(std::move(folder)), output_(output) {}

bool DataFolder::take(Host &host) {
  std::error_code failure;
  std::filesystem::create_directories(folder_, failure);
  if (failure) {
    output_.err() << "hostsim: cannot make the data folder " << folder_.string() << ": "
                  << failure.message() << "\n";
    return false;
  }
  std::string refused;
  if (!lock_.acquire(folder_, refused) || !lock_.holdSavedFile("config.cfg", refused)) {
    output_.err() << "hostsim: " << refused << "\n";
    return false;
  }
  // Under the lock no other host saves here, so a temporary file is a killed run's.
  removeLeftoverTemporaries(configFile());

  try {
    std::string text;
    if (const platform::Failure unread = platform::readWhole(lock_.savedFile(), text)) {
      throw ConfigError(unread.step + ": " + unread.reason.message());
    }
    configLayout_ = ConfigLayout(std::move(text));
    for (const auto &line : describeProblems(configFile(), configLayout_)) {
      output_.err() << line << "\n";
    }
    // Each value is taken from the file when a plug-in asks for its name, so that a file of
    // millions of variables costs its text and not a copy of every name and value.
    host.setSavedValueSource([this](std::string_view name) { return configLayout_.value(name); });
  } catch (const ConfigError &problem) {
    output_.err() << "hostsim: " << problem.what() << "\n";
    return false;
  }
  return true;
}

bool DataFolder::isHostFile(const std::string &name) {
  constexpr std::array<std::string_view, 4> Own = {"config.cfg", "console.log", "hostsim.lock",
                                                   "console_history"};
  if (std::find(Own.begin(), Own.end(), name) != Own.end()) {
    return true;
  }
  // A save writes config.cfg.PID.tmp beside the file before it renames it over it.
  constexpr std::string_view Save = "config.cfg.";
  constexpr std::string_view Temporary = ".tmp";
  return name.size() > Save.size() + Temporary.size() && name.starts_with(Save) &&
         name.ends_with(Temporary);
}

DataFolder::SnapshotTarget DataFolder::snapshotTarget(const std::string &file) const {
  const std::string named = "snapshot FILE \"" + quoting::shown(file, 1024) + "\"";
  std::error_code failure;
  const std::filesystem::path folder = std::filesystem::canonical(folder_, failure);
  if (failure) {
    return {{}, "cannot find the data folder " + folder_.string() + ": " + failure.message()};
  }
  // Through every link that exists now, the folders the snapshot would make included: the text
  // of the path alone says nothing of where a link inside the folder leads.
  const std::filesystem::path target = std::filesystem::weakly_canonical(folder / file, failure);
  if (failure) {
    return {{}, "cannot resolve " + named + ": " + failure.message()};
  }
  const std::filesystem::path inside = target.lexically_relative(folder);
  if (inside.empty() || *inside.begin() == ".." || inside == ".") {
    return {{}, named + " leads out of the data folder (through a link) to " + target.string()};
  }
  const std::string name = target.filename().string();
  if (isHostFile(name)) {
    return {{}, named + " is the host's own " + name + "; a snapshot never overwrites it"};
  }
  std::string extension = target.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".png") {
    return {{}, named + " leads through a link to " + target.string() + ", which is no .png file"};
  }
  return {target, {}};
}

bool DataFolder::openConsoleLog() {
  const platform::FileInFolder file = lock_.file("console.log");
  platform::FileHandle handle = -1;
  const platform::Failure failure = platform::openLog(
      file, {lock_.savedFile(), lock_.file(platform::DataFolderLockName)}, handle);
  if (failure) {
    output_.err() << "hostsim: " << failure.step << ": " << failure.reason.message() << "\n";
    return false;
  }
  consoleLog_.adopt(file.shown, handle);
  return true;
}

void DataFolder::appendLog(std::string_view line) {
  noteLogWrite(consoleLog_.append(line));
}

void DataFolder::save(const ConfigValues &values) {
  try {
    // Into the folder taken at the start, wherever it is now: a host started on its old path
    // saves there, not here.
    const platform::Failure failure =
        platform::replaceWhole(lock_.savedFile(), formatConfig(configLayout_, values), true,
                               &injectedWriteFault, &savedStepDone);
    if (failure) {
      throw ConfigError(failure.step + ": " + failure.reason.message());
    }
    ++savesWritten_;
    if (failedSaves_ > 0) {
      output_.err() << "hostsim: config.cfg saved again, after " << failedSaves_ << " failed save"
                    << (failedSaves_ == 1 ? "" : "s") << "\n"
                    << std::flush;
      failedSaves_ = 0;
      saveProblem_.clear();
    }
  } catch (const ConfigError &problem) {
    // Reported when the failure starts; every later save tries again, and the end of the run
    // says whether one got through.
    if (failedSaves_ == 0) {
      output_.err() << "hostsim: a save of config.cfg failed: " << problem.what()
                    << "; hostsim tries again at every save\n"
                    << std::flush;
    }
    ++failedSaves_;
    saveProblem_ = problem.what();
  }
}

void DataFolder::noteLogWrite(std::error_code failure) {
  if (failure && !logFailing_) {
    output_.err() << "hostsim: cannot write " << consoleLog_.path().string() << ": "
                  << failure.message()
                  << "; its lines wait and are written when it takes them again\n"
                  << std::flush;
    logFailing_ = true;
  } else if (!failure && logFailing_) {
    output_.err() << "hostsim: " << consoleLog_.path().string()
                  << " written again, with every line that waited\n"
                  << std::flush;
    logFailing_ = false;
  }
}

bool DataFolder::close() {
  bool whole = true;
  noteLogWrite(consoleLog_.flushWaiting());
  if (consoleLog_.waiting()) {
    output_.err() << "hostsim: the last lines of the console log did not reach "
                  << consoleLog_.path().string() << "\n"
                  << std::flush;
    whole = false;
  }
  if (failedSaves_ > 0) {
    // The module's log says it saved; this says what did not reach the disk.
    output_.err() << "hostsim: the last " << failedSaves_ << " save"
                  << (failedSaves_ == 1 ? " of config.cfg did" : "s of config.cfg did")
                  << " not reach the disk (" << saveProblem_ << "); " << configOnDisk() << "\n"
                  << std::flush;
    whole = false;
  }
  return whole;
}

std::string DataFolder::configOnDisk() const {
  if (platform::stillOnDisk(lock_.savedFile())) {
    return "it holds what was saved before";
  }
  return lock_.savedFile().shown.string() + " is no longer on the disk";
}

std::string DataFolder::savedSummary(bool unloaded) const {
  std::string text = unloaded ? "the module was unloaded; " : "";
  if (failedSaves_ > 0) {
    text += "the last save of config.cfg failed (" + saveProblem_ + ")";
  } else if (savesWritten_ == 0) {
    text += "nothing was saved to config.cfg";
  } else if (!platform::stillOnDisk(lock_.savedFile())) {
    text += configFile().string() + " was saved " + std::to_string(savesWritten_) + " time" +
            (savesWritten_ == 1 ? "" : "s") + " this run but is no longer on the disk";
  } else {
    text += configFile().string() + " saved (" + std::to_string(savesWritten_) + " save" +
            (savesWritten_ == 1 ? "" : "s") + " this run)";
  }
  text += consoleLog_.waiting() ? "; console.log misses its last lines" : "; console.log complete";
  return text;
}

} // namespace hostsim::cli
