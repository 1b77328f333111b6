// Completing a console line: what the word being typed can become, given the words before it.
#include "Completion.h"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>

namespace hostsim::cli {

namespace {

// The first words of the session commands.
constexpr std::array<std::string_view, 16> CommandWords{
    "ball", "canvas", "console", "expect", "fault",  "frame",    "game", "goal",
    "idle", "kph",    "load",    "play",   "server", "snapshot", "tick", "unload",
};

// The fixed words some commands take next: the command, then its words.
constexpr std::array<std::array<std::string_view, 4>, 5> Following{{
    {"game", "off", "on"},
    {"server", "none", "valid"},
    {"ball", "none"},
    {"fault", "cvar"},
    {"expect", "cvar", "log", "saved"},
}};

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

template <typename Words>
std::vector<std::string> startingWith(const Words &words, std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto &word : words) {
    const std::string_view candidate(word);
    if (!candidate.empty() && candidate.substr(0, prefix.size()) == prefix) {
      found.emplace_back(candidate);
    }
  }
  return found;
}

// Entries of the data folder (or a folder inside it) whose paths start with `prefix`, as the
// prefix writes them.
std::vector<std::string> files(const std::filesystem::path &dataFolder, std::string_view prefix) {
  const std::size_t slash = prefix.rfind('/');
  const std::string folderPart(slash == std::string_view::npos ? std::string_view{}
                                                               : prefix.substr(0, slash + 1));
  const std::string_view namePart =
      slash == std::string_view::npos ? prefix : prefix.substr(slash + 1);
  std::vector<std::string> found;
  std::error_code failure;
  for (std::filesystem::directory_iterator entry(dataFolder / folderPart, failure), end;
       !failure && entry != end; entry.increment(failure)) {
    const std::string name = entry->path().filename().string();
    if (name.compare(0, namePart.size(), namePart) != 0 ||
        (namePart.empty() && name.front() == '.')) {
      continue;
    }
    std::error_code ignored;
    found.push_back(folderPart + name + (entry->is_directory(ignored) ? "/" : ""));
  }
  std::sort(found.begin(), found.end());
  return found;
}

} // namespace

std::vector<std::string> completeConsoleLine(std::string_view typed,
                                             const std::vector<std::string> &consoleNames,
                                             const std::filesystem::path &dataFolder) {
  std::vector<std::string> before = splitWords(typed);
  std::string word;
  if (!typed.empty() && typed.back() != ' ' && typed.back() != '\t' && !before.empty()) {
    word = std::move(before.back());
    before.pop_back();
  }
  if (before.empty()) {
    return startingWith(CommandWords, word);
  }
  const std::string &command = before.front();
  if (command == "console") {
    // A name is the first word of a console line; what follows it is a value.
    return before.size() == 1 ? startingWith(consoleNames, word) : std::vector<std::string>{};
  }
  if (command == "snapshot") {
    return before.size() == 1 ? files(dataFolder, word) : std::vector<std::string>{};
  }
  // What expect and fault name is a variable: the host's own command is no candidate.
  if (before.size() == 2 &&
      ((command == "expect" && (before[1] == "cvar" || before[1] == "saved")) ||
       (command == "fault" && before[1] == "cvar"))) {
    std::vector<std::string> names = startingWith(consoleNames, word);
    std::erase(names, "writeconfig");
    return names;
  }
  if (before.size() == 1) {
    for (const auto &following : Following) {
      if (following.front() == command) {
        return startingWith(std::span(following).subspan(1), word);
      }
    }
  }
  return {};
}

} // namespace hostsim::cli
