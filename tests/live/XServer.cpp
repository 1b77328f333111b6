// Starting Xvfb: it writes the display number it took on a descriptor we hand it.
#include "XServer.h"

namespace velorim::live_testing {

namespace {

// The first number after standard input, output and error, so it takes the place of none of them.
constexpr int DisplayDescriptor = 3;

} // namespace

XServer::XServer(int width, int height, const std::filesystem::path &log) {
  if (!onPath("Xvfb")) {
    problem_ = "no X server can start here: Xvfb is not installed (package xvfb)";
    return;
  }
  ChildProcess::Options options;
  options.reportDescriptor = DisplayDescriptor;
  options.output = log;
  // A width of 1280 and a height of 720 give "1280x720x24", 24 being the colour depth; -noreset
  // keeps the server from resetting when its last client leaves.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(DisplayDescriptor), "-screen",
                               "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                               "-nolisten", "tcp", "-noreset"},
      options);
  if (!server_->started()) {
    problem_ = "no X server can start here: Xvfb could not be run";
    return;
  }
  const auto number = server_->readReportLine(std::chrono::seconds(20));
  // An empty line counts as failure too, since ":" alone names no display.
  if (!number || number->empty()) {
    problem_ =
        "no X server can start here: Xvfb named no display within 20 s; it said:\n" + readFile(log);
    return;
  }
  // A reported "99" becomes ":99", so `variable()` gives "DISPLAY=:99".
  display_ = ":" + *number;
}

} // namespace velorim::live_testing
