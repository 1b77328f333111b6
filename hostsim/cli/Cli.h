// The command line of `hostsim`: its options, its subcommands and their exit statuses.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace hostsim::cli {

// What the command line cannot know by itself.
struct Environment {
  // The module that `--module` defaults to.
  std::filesystem::path defaultModule;
  // The baseline module `validate` judges memory against, when none is given with --baseline;
  // empty for the validator's own default.
  std::filesystem::path defaultBaseline;
  // Whether standard input is a person at a terminal, who wants a prompt.
  bool interactive = false;
  // Whether a session closes cleanly on a close request (SIGINT, SIGTERM, SIGHUP; the console's
  // control events on Windows). The process's own choice: in-process tests leave it off.
  bool closeOnSignals = false;
  // Whether `in` is the process's standard input, which the console may then wait on directly
  // (for a line or its next timed step, whichever comes first) and edit at a terminal.
  bool inputIsStandardInput = false;
};

// Runs `hostsim` with `arguments` (the words after the program's name) and returns its exit
// status.
int runCommandLine(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                   std::ostream &err, const Environment &environment);

} // namespace hostsim::cli
