// One line of the host's trace: an operation qualified by its class, then its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostimpl {

class TraceLine {
public:
  explicit TraceLine(std::string_view operation) : text_(operation) {}

  // A bare word, such as a variable's name.
  TraceLine &word(std::string_view word);
  // Text in double quotes, escaped in the trace's dialect (hostsim/quoting).
  TraceLine &text(std::string_view text);
  TraceLine &boolean(bool value);
  TraceLine &integer(std::int64_t value);
  // The shortest decimal form that reads back to the same float.
  TraceLine &number(float value);
  // A callable the plug-in handed over.
  TraceLine &callable();

  [[nodiscard]] std::string_view text() const { return text_; }

private:
  std::string text_;
};

} // namespace hostimpl
