// A virtual X server of the test's own (Xvfb), on a display number it picks itself so that
// suites running side by side never share one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LiveTest.h"

namespace velorim::live_testing {

class XServer {
public:
  // Starts Xvfb with a screen of `width` x `height`, its messages into `log`; `display()` is
  // empty and `problem()` says why when it cannot start.
  XServer(int width, int height, const std::filesystem::path &log);

  [[nodiscard]] const std::string &display() const { return display_; }
  [[nodiscard]] const std::string &problem() const { return problem_; }
  // "DISPLAY=:N", for the programs that draw on it.
  [[nodiscard]] std::string variable() const { return "DISPLAY=" + display_; }

private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
  std::string problem_;
};

} // namespace velorim::live_testing
