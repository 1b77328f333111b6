// Formatting of trace lines.
#include "TraceLine.h"

#include <charconv>

#include "Quoting.h"

namespace hostimpl {

// Adds the separating space itself and escapes nothing, so a word containing a space would read as
// two.
TraceLine &TraceLine::word(std::string_view word) {
  text_.push_back(' ');
  text_.append(word);
  return *this;
}

TraceLine &TraceLine::text(std::string_view text) {
  text_.push_back(' ');
  hostsim::quoting::trace::append(text_, text);
  return *this;
}

TraceLine &TraceLine::boolean(bool value) {
  return word(value ? "true" : "false");
}

TraceLine &TraceLine::integer(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room; it writes no terminator, hence the length from `end`.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return word(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

TraceLine &TraceLine::number(float value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return word(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Every callable leaves the same word, so traces don't tell them apart.
TraceLine &TraceLine::callable() {
  return word("<fn>");
}

} // namespace hostimpl
