// Splitting a console line into words.
#include "ConsoleWords.h"

namespace hostimpl {

namespace {
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

std::optional<std::vector<std::string>> splitConsoleWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && isSpace(line[pos])) {
      ++pos;
    }
    if (pos >= line.size()) {
      return words;
    }
    std::string word;
    if (line[pos] == '"') {
      ++pos;
      while (pos < line.size() && line[pos] != '"') {
        if (line[pos] == '\\' && pos + 1 < line.size() &&
            (line[pos + 1] == '"' || line[pos + 1] == '\\')) {
          ++pos;
        }
        word.push_back(line[pos++]);
      }
      if (pos >= line.size()) {
        // Joining the rest of the line would run a command the person never finished typing.
        return std::nullopt;
      }
      ++pos; // the closing quote
    } else {
      while (pos < line.size() && !isSpace(line[pos])) {
        word.push_back(line[pos++]);
      }
    }
    words.push_back(std::move(word));
  }
}

} // namespace hostimpl
