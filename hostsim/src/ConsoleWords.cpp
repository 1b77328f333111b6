// Splitting a console line into words.
#include "ConsoleWords.h"

#include <utility>

#include "Quoting.h"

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
      hostsim::quoting::Reading quoted = hostsim::quoting::console::read(line.substr(pos));
      if (quoted.fault != hostsim::quoting::Fault::None) {
        // Joining the rest of the line would run a command the person never finished typing.
        return std::nullopt;
      }
      word = std::move(quoted.text);
      pos += quoted.end;
    } else {
      while (pos < line.size() && !isSpace(line[pos])) {
        word.push_back(line[pos++]);
      }
    }
    words.push_back(std::move(word));
  }
}

} // namespace hostimpl
