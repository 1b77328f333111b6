// The console log channel: how a line's placeholders are filled and that each line is one call.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "Velorim/LogChannel.h"
#include "hostsim/Host.h"

namespace velorim {
namespace {

// Each test gets a host of its own, published through the global sharedConsoleHandle because
// logMessage is called without a handle. A test reads the finished text from host.consoleLog() and
// the call that carried it from trace.
class LogChannel : public ::testing::Test {
protected:
  LogChannel() {
    // The sink captures this, which would dangle in a copy of the fixture, hence the deleted copy
    // operations. A string_view owns nothing, so the line is copied.
    host.setTraceSink([this](std::string_view line) { trace.emplace_back(line); });
    sharedConsoleHandle = host.consoleHandle();
  }
  // The global outlives the fixture. This body runs before the members are destroyed, so the
  // handle is let go while host still exists.
  ~LogChannel() override { sharedConsoleHandle.reset(); }
  LogChannel(const LogChannel &) = delete;
  LogChannel &operator=(const LogChannel &) = delete;

  hostsim::Host host;
  std::vector<std::string> trace;
};

struct LineCase {
  const char *name;
  // Wrapped in a function so that the call happens inside the loop, after the log has been
  // cleared.
  std::function<void()> logIt;
  std::string line;
};

TEST_F(LogChannel, FillsEachPlaceholderWithTheNextArgumentInDecimal) {
  const std::vector<LineCase> cases = {
      {"one positive argument", [] { logMessage("Shot counter loaded: {}", 42); },
       "Shot counter loaded: 42"},
      {"one negative argument", [] { logMessage("Shot counter loaded: {}", -3); },
       "Shot counter loaded: -3"},
      {"zero", [] { logMessage("Shot counter saved: {}", 0); }, "Shot counter saved: 0"},
      {"the lowest 32-bit value",
       [] { logMessage("Shot counter saved: {}", std::numeric_limits<std::int32_t>::min()); },
       "Shot counter saved: -2147483648"},
      {"a placeholder in the middle", [] { logMessage("Unlocked speed: {} KPH", 150); },
       "Unlocked speed: 150 KPH"},
      {"a signed and an unsigned 64-bit argument",
       [] {
         logMessage("Found {} speeds already unlocked from cvar! (string length={})", 12,
                    std::uint64_t{151});
       },
       "Found 12 speeds already unlocked from cvar! (string length=151)"},
      {"an unsigned length past the signed range",
       [] {
         // The largest value is 2^64 - 1; taken as signed it would come out as -1.
         logMessage("Found {} speeds already unlocked from cvar! (string length={})", 0,
                    std::numeric_limits<std::uint64_t>::max());
       },
       "Found 0 speeds already unlocked from cvar! (string length=18446744073709551615)"},
      {"no placeholder", [] { logMessage("Velorim fully reset!"); }, "Velorim fully reset!"},
      {"no placeholder, other braces kept", [] { logMessage("Velorim {fully} reset!"); },
       "Velorim {fully} reset!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host.clearConsoleLog();
    c.logIt();
    // Comparing with a one-element vector also fails when a call logs two lines or none.
    EXPECT_EQ(host.consoleLog(), std::vector<std::string>{c.line});
  }
}

TEST_F(LogChannel, SendsEachLineWithOneLogCallAndNothingAdded) {
  logMessage("Velorim Plugin Loaded!");
  logMessage("Updated and saved repetition count for {} KPH", 7);
  // The whole trace is compared, so an extra host call would fail the test as well.
  EXPECT_EQ(trace, (std::vector<std::string>{
                       R"(CVarManagerWrapper::log "Velorim Plugin Loaded!")",
                       R"(CVarManagerWrapper::log "Updated and saved repetition count for 7 KPH")",
                   }));
}

} // namespace
} // namespace velorim
