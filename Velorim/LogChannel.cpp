// Formats the module's log lines and hands them to the host.
#include "LogChannel.h"

#include <charconv>
#include <string>
#include <system_error>

namespace velorim {

namespace {

// `logMessage` packs every integer into a signed 64-bit value, so the flag picks the reading: the
// largest unsigned 64-bit value arrives as -1 and prints as 18446744073709551615.
void appendDecimal(std::string &out, const LogArgument &argument) {
  // The longest result, sign included, is 20 characters, so the conversion cannot run out of room
  // and its error code needs no check.
  char digits[24];
  const auto result = argument.isUnsigned
                          ? std::to_chars(digits, digits + sizeof digits,
                                          static_cast<std::uint64_t>(argument.value))
                          : std::to_chars(digits, digits + sizeof digits, argument.value);
  out.append(digits, result.ptr);
}

} // namespace

void logFormatted(std::string_view format, std::span<const LogArgument> arguments) {
  std::string message;
  message.reserve(format.size() + arguments.size() * 20);
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos < format.size()) {
    const auto placeholder = format.find("{}", pos);
    // With the arguments used up, any further "{}" is copied as it stands; surplus arguments are
    // dropped.
    if (placeholder == std::string_view::npos || next == arguments.size()) {
      message.append(format.substr(pos));
      break;
    }
    message.append(format.substr(pos, placeholder - pos));
    appendDecimal(message, arguments[next++]);
    pos = placeholder + 2;
  }
  sharedConsoleHandle->log(std::move(message));
}

} // namespace velorim
