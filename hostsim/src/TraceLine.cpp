// Formatting of trace lines.
#include "TraceLine.h"

#include <charconv>

namespace hostimpl {

void appendQuoted(std::string &out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
    case '"':
      out.append("\\\"");
      break;
    case '\\':
      out.append("\\\\");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    case '\t':
      out.append("\\t");
      break;
    default:
      out.push_back(c);
    }
  }
  out.push_back('"');
}

TraceLine &TraceLine::word(std::string_view word) {
  text_.push_back(' ');
  text_.append(word);
  return *this;
}

TraceLine &TraceLine::text(std::string_view text) {
  text_.push_back(' ');
  appendQuoted(text_, text);
  return *this;
}

TraceLine &TraceLine::boolean(bool value) {
  return word(value ? "true" : "false");
}

TraceLine &TraceLine::integer(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return word(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

TraceLine &TraceLine::number(float value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return word(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

TraceLine &TraceLine::callable() {
  return word("<fn>");
}

} // namespace hostimpl
