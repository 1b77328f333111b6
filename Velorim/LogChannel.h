// The module's one way into the host's console log.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace velorim {

// Shares the host's console from the first `onLoad` until the module is unloaded, so that
// logging needs nothing but the message. Set only by `onLoad`; defined beside `pluginInstance`
// so that module teardown releases it first.
extern std::shared_ptr<CVarManagerWrapper> sharedConsoleHandle;

// One integer to put in place of a "{}".
struct LogArgument {
  std::int64_t value;
  bool isUnsigned;
};

// Replaces each "{}" of `format`, left to right, by the next argument in decimal and sends the
// result as one line. `format` is one of the module's fixed lines, with exactly as many "{}" as
// arguments.
void logFormatted(std::string_view format, std::span<const LogArgument> arguments);

template <std::integral... Arguments>
void logMessage(std::string_view format, Arguments... arguments) {
  static_assert(((sizeof(Arguments) <= sizeof(std::int64_t)) && ...));
  const LogArgument packed[sizeof...(Arguments) + 1] = {
      LogArgument{static_cast<std::int64_t>(arguments), std::unsigned_integral<Arguments>}...,
      LogArgument{0, false}};
  logFormatted(format, std::span<const LogArgument>(packed, sizeof...(Arguments)));
}

} // namespace velorim
