// The console's line editor at a terminal: editing, history kept across runs, and completion.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ConsoleInput.h"

namespace hostsim::cli {

// Completions of the word that ends the typed text `line`, as whole candidate words.
using Completer = std::function<std::vector<std::string>(std::string_view line)>;

struct EditorSettings {
  std::string prompt;
  // Where the history is kept across runs: read at the start, each new line appended to it.
  std::filesystem::path historyFile;
  Completer complete;
  // Says a problem the person should know of (the history cannot be written), as one line.
  std::function<void(const std::string &message)> report;
};

// A line editor on the terminal at standard input and output. Ctrl-C clears the line being
// typed; Ctrl-D on an empty line ends the input. nullptr when this build has no line editor or
// either stream is no terminal (a pipe, a file): the console then reads plain lines.
std::unique_ptr<ConsoleInput> lineEditor(const EditorSettings &settings);

} // namespace hostsim::cli
