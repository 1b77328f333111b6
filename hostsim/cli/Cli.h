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
  // Whether standard input is a person at a terminal, who wants a prompt.
  bool interactive = false;
};

// Runs `hostsim` with `arguments` (the words after the program's name) and returns its exit
// status.
int runCommandLine(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                   std::ostream &err, const Environment &environment);

} // namespace hostsim::cli
