// The expectations of a session, each read against what the host or the disk holds now.
#include "Expectations.h"

#include <algorithm>
#include <ostream>
#include <system_error>
#include <utility>

#include "Quoting.h"
#include "hostsim/ConfigFile.h"

namespace hostsim::cli {

namespace {

// A text as a script would write it, so that a message can be pasted back into one.
std::string scriptText(std::string_view text) {
  return quoting::script::quote(text);
}

} // namespace

// The host and the output are held by reference, so both must outlive this object; the path is its
// own copy.
Expectations::Expectations(const Host &host, std::filesystem::path configFile, RunOutput &output)
    : host_(host), configFile_(std::move(configFile)), output_(output) {}

// Counts the failure and returns, so the session can go on to its next line. Each check calls this
// at most once, after raising `checked_`, so `failed_` never exceeds `checked_`.
void Expectations::fail(std::string_view where, const std::string &message) {
  ++failed_;
  output_.err() << where << ": " << message << "\n" << std::flush;
}

// Lines between the cursor and the match are skipped for good, so expectations must follow the
// log's order. A miss leaves the cursor where it was, and the next `expect log` searches the same
// lines.
void Expectations::log(std::string_view where, const std::string &text) {
  ++checked_;
  const auto &log = host_.consoleLog();
  const auto from = log.begin() + static_cast<std::ptrdiff_t>(std::min(logCursor_, log.size()));
  const auto found = std::find(from, log.end(), text);
  if (found != log.end()) {
    // A match at index 4 makes the cursor 5: the index where the next search starts, and also the
    // matched line's number counted from 1, as the messages print it.
    logCursor_ = static_cast<std::size_t>(found - log.begin()) + 1;
    return;
  }
  std::string message = "expected log line " + scriptText(text);
  message += logCursor_ == 0 ? std::string(" in the console log")
                             : " after console-log line " + std::to_string(logCursor_) + " (" +
                                   scriptText(log[logCursor_ - 1]) + ")";
  // This range includes the line matched last, so expecting one text twice needs two such lines in
  // the log.
  const auto earlier = std::find(log.begin(), from, text);
  if (earlier != from) {
    message += ", found it only earlier, at line " +
               std::to_string(static_cast<std::size_t>(earlier - log.begin()) + 1);
  } else if (from == log.end()) {
    // Tested before the last branch, which reads `*from` and needs a line there.
    message += ", found no line after it";
  } else {
    // With the cursor at 5 and 8 lines logged, this reports 3 other lines and quotes the one at
    // index 5.
    message += ", found " + std::to_string(log.end() - from) + " other line" +
               (log.end() - from == 1 ? "" : "s") + ", the next being " + scriptText(*from);
  }
  fail(where, message);
}

// The comparison is of text, not of numbers: "1" does not match "1.0".
void Expectations::cvar(std::string_view where, const std::string &name, const std::string &text) {
  ++checked_;
  const auto value = host_.variableValue(name);
  if (!value) {
    fail(where,
         "expected " + name + " " + scriptText(text) + ", found no such variable registered");
  } else if (*value != text) {
    fail(where, "expected " + name + " " + scriptText(text) + ", found " + scriptText(*value));
  }
}

void Expectations::saved(std::string_view where, const std::string &name, const std::string &text) {
  ++checked_;
  const std::string expected =
      "expected config.cfg to hold " + name + " " + scriptText(text) + ", found ";
  ConfigReading reading;
  try {
    // Read anew at each check, so saves made since the previous one are seen.
    reading = readConfigFile(configFile_);
  } catch (const ConfigError &problem) {
    fail(where, expected + "a file that cannot be read (" + problem.what() + ")");
    return;
  }
  const auto saved = reading.values.find(name);
  if (saved == reading.values.end()) {
    // The overload taking an error code does not throw; if the lookup itself fails, the file is
    // reported as not written yet.
    std::error_code ignored;
    fail(where,
         expected + (std::filesystem::exists(configFile_, ignored) ? "nothing saved for it"
                                                                   : "no config.cfg written yet"));
  } else if (saved->second != text) {
    fail(where, expected + scriptText(saved->second));
  }
}

} // namespace hostsim::cli
