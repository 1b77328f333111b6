// Completing a console line: what the word being typed can become, given the words before it.
#include "Completion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <system_error>

#include "SessionCommands.h"

namespace hostsim::cli {

namespace {

std::vector<std::string> splitWords(std::string_view text);

// The words a command's name or its choice argument allows after `before`, from the table of
// session commands: first words, the second word of two-word commands ("expect log"), and the
// words of a choice ("on|off").
std::vector<std::string> tableWords(const std::vector<std::string> &before) {
  std::vector<std::string> words;
  for (const script::CommandEntry &entry : script::sessionCommands()) {
    const std::vector<std::string> name = splitWords(entry.words);
    if (before.size() < name.size()) {
      if (std::equal(before.begin(), before.end(), name.begin())) {
        words.push_back(name[before.size()]);
      }
      continue;
    }
    const std::size_t argument = before.size() - name.size();
    if (std::equal(name.begin(), name.end(), before.begin()) && argument < entry.arguments.size() &&
        entry.arguments[argument].kind == script::ArgumentKind::Choice) {
      std::string_view choices = entry.arguments[argument].name;
      while (!choices.empty()) {
        const std::size_t bar = std::min(choices.find('|'), choices.size());
        words.emplace_back(choices.substr(0, bar));
        choices.remove_prefix(std::min(bar + 1, choices.size()));
      }
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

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

bool isPng(std::string_view name) {
  constexpr std::string_view Extension = ".png";
  if (name.size() <= Extension.size()) {
    return false;
  }
  const std::string_view end = name.substr(name.size() - Extension.size());
  return std::equal(end.begin(), end.end(), Extension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// The folders and PNG files of the data folder (or a folder inside it) whose paths start with
// `prefix`, as the prefix writes them: what snapshot can take.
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
    // Only what snapshot takes: folders to go into, and PNGs it may write over.
    std::error_code ignored;
    if (entry->is_directory(ignored)) {
      found.push_back(folderPart + name + "/");
    } else if (isPng(name)) {
      found.push_back(folderPart + name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

} // namespace

std::vector<std::string> completeConsoleLine(std::string_view typed,
                                             const std::vector<std::string> &consoleNames,
                                             const std::vector<std::string> &variableNames,
                                             const std::filesystem::path &dataFolder) {
  std::vector<std::string> before = splitWords(typed);
  std::string word;
  if (!typed.empty() && typed.back() != ' ' && typed.back() != '\t' && !before.empty()) {
    word = std::move(before.back());
    before.pop_back();
  }
  if (!before.empty() && before.front() == "console") {
    // A name is the first word of a console line; what follows it is a value.
    return before.size() == 1 ? startingWith(consoleNames, word) : std::vector<std::string>{};
  }
  if (!before.empty() && before.front() == "snapshot") {
    return before.size() == 1 ? files(dataFolder, word) : std::vector<std::string>{};
  }
  // What expect and fault name is a variable: the host's own command is no candidate.
  if (before.size() == 2 &&
      ((before[0] == "expect" && (before[1] == "cvar" || before[1] == "saved")) ||
       (before[0] == "fault" && before[1] == "cvar"))) {
    std::vector<std::string> names = startingWith(consoleNames, word);
    std::erase_if(names, [&variableNames](const std::string &name) {
      return std::find(variableNames.begin(), variableNames.end(), name) == variableNames.end();
    });
    return names;
  }
  return startingWith(tableWords(before), word);
}

} // namespace hostsim::cli
