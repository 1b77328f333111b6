// A session's `expect log`, `expect cvar` and `expect saved`: each checked against the host or
// config.cfg, a failure reported as "SCRIPT:LINE: expected …, found …", and their count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "RunOutput.h"
#include "hostsim/Host.h"

namespace hostsim::cli {

class Expectations {
public:
  Expectations(const Host &host, std::filesystem::path configFile, RunOutput &output);

  // A line the plug-in logged after the one the previous `expect log` matched.
  void log(std::string_view where, const std::string &text);
  // A registered variable's value now.
  void cvar(std::string_view where, const std::string &name, const std::string &text);
  // What config.cfg on the disk holds for `name`.
  void saved(std::string_view where, const std::string &name, const std::string &text);

  [[nodiscard]] std::size_t checked() const { return checked_; }
  [[nodiscard]] std::size_t failed() const { return failed_; }

private:
  void fail(std::string_view where, const std::string &message);

  const Host &host_;
  std::filesystem::path configFile_;
  RunOutput &output_;
  // The console-log line after the one the latest `expect log` matched.
  std::size_t logCursor_ = 0;
  std::size_t checked_ = 0;
  std::size_t failed_ = 0;
};

} // namespace hostsim::cli
