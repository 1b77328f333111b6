// What a variable's registration parameters do on the simulated host: a minimum and a maximum
// hold every value set at the console, through `setValue` and restored from the configuration;
// `searchable` decides whether the console's search (its completion) finds the variable.
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Host.h"

namespace {

using Kind = hostsim::ConsoleOutcome::Kind;

struct Bounds {
  bool hasMin = false;
  float min = 0.0F;
  bool hasMax = false;
  float max = 0.0F;
};

// A text given to a variable with `bounds` holding "30", and what the variable holds after it.
struct BoundedValue {
  const char *name;
  Bounds bounds;
  const char *given;
  const char *held;
  Kind atTheConsole;
};

// The shot clock: 0 to 60 seconds.
constexpr Bounds Clock{true, 0.0F, true, 60.0F};

const BoundedValue BoundedValues[] = {
    {"in_range_keeps_its_text", Clock, "12.50", "12.50", Kind::SetVariable},
    {"at_the_maximum", Clock, "60", "60", Kind::SetVariable},
    {"past_the_maximum_clamps", Clock, "500", "60", Kind::SetVariable},
    {"below_the_minimum_clamps", Clock, "-4", "0", Kind::SetVariable},
    {"in_exponent_form_clamps", Clock, "1e3", "60", Kind::SetVariable},
    {"with_a_plus_sign", Clock, "+7", "+7", Kind::SetVariable},
    {"a_fractional_bound", {true, 0.5F, false, 0.0F}, "0.1", "0.5", Kind::SetVariable},
    {"only_a_maximum_takes_any_lower",
     {false, 0.0F, true, 60.0F},
     "-1000",
     "-1000",
     Kind::SetVariable},
    {"only_a_minimum_takes_any_higher", {true, 0.0F, false, 0.0F}, "1e9", "1e9", Kind::SetVariable},
    {"no_number_is_refused", Clock, "soon", "30", Kind::Refused},
    {"a_number_with_a_tail_is_refused", Clock, "12s", "30", Kind::Refused},
    {"an_empty_text_is_refused", Clock, "\"\"", "30", Kind::Refused},
    {"not_a_number_is_refused", Clock, "nan", "30", Kind::Refused},
    {"an_infinity_is_refused", Clock, "inf", "30", Kind::Refused},
    {"unbounded_takes_any_text", {}, "soon", "soon", Kind::SetVariable},
};

class BoundedVariables : public ::testing::TestWithParam<BoundedValue> {
protected:
  CVarWrapper registerClock(const Bounds &bounds) {
    return host.consoleHandle()->registerCvar("shotclock_seconds", "30", "Seconds left", true,
                                              bounds.hasMin, bounds.min, bounds.hasMax, bounds.max,
                                              true);
  }

  hostsim::Host host;
};

TEST_P(BoundedVariables, HoldAValueSetAtTheConsole) {
  const CVarWrapper clock = registerClock(GetParam().bounds);
  const hostsim::ConsoleOutcome outcome =
      host.enterConsoleLine(std::string("shotclock_seconds ") + GetParam().given);
  EXPECT_EQ(outcome.kind, GetParam().atTheConsole) << outcome.message;
  EXPECT_EQ(clock.getStringValue(), GetParam().held);
  // The person at the console learns of a value changed or refused, never of one taken as is.
  const bool takenAsGiven = std::string(GetParam().held) == GetParam().given;
  EXPECT_EQ(outcome.message.empty(), takenAsGiven) << outcome.message;
}

TEST_P(BoundedVariables, HoldAValueTheModuleOrTheDriverSets) {
  CVarWrapper clock = registerClock(GetParam().bounds);
  clock.setValue(GetParam().given);
  EXPECT_EQ(clock.getStringValue(), GetParam().held);

  clock.setValue("30");
  EXPECT_EQ(host.setVariableValue("shotclock_seconds", GetParam().given),
            GetParam().atTheConsole != Kind::Refused);
  EXPECT_EQ(clock.getStringValue(), GetParam().held);
}

TEST_P(BoundedVariables, HoldAValueRestoredFromTheConfiguration) {
  host.setSavedValue("shotclock_seconds", GetParam().given);
  const CVarWrapper clock = registerClock(GetParam().bounds);
  // A saved text the variable does not take gives way to its default.
  EXPECT_EQ(clock.getStringValue(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(EachValue, BoundedVariables, ::testing::ValuesIn(BoundedValues),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(BoundedVariable, RegisteredAgainInALaterLoadTakesTheNewBoundsOnItsValue) {
  hostsim::Host host;
  auto console = host.consoleHandle();
  CVarWrapper first =
      console->registerCvar("shotclock_seconds", "30", "", true, false, 0.0F, false, 0.0F, true);
  first.setValue("500");
  host.dropPluginRegistrations();
  const CVarWrapper second =
      console->registerCvar("shotclock_seconds", "30", "", true, true, 0.0F, true, 60.0F, true);
  EXPECT_EQ(second.getStringValue(), "60");
  EXPECT_EQ(host.contractBreaches(), hostsim::ContractBreaches{});
}

TEST(SearchableVariable, IsFoundByTheConsoleSearchAndAnUnsearchableOneOnlyByItsName) {
  hostsim::Host host;
  auto console = host.consoleHandle();
  const CVarWrapper shown =
      console->registerCvar("shotclock_seconds", "30", "", true, false, 0.0F, false, 0.0F, true);
  const CVarWrapper hidden =
      console->registerCvar("shotclock_secret", "1", "", false, false, 0.0F, false, 0.0F, true);
  const std::vector<std::string> names = host.consoleNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "shotclock_seconds"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "shotclock_secret"), names.end());
  // Typed in full, it is set and shown all the same.
  EXPECT_EQ(host.enterConsoleLine("shotclock_secret 2").kind, Kind::SetVariable);
  EXPECT_EQ(host.enterConsoleLine("shotclock_secret").message, "shotclock_secret = \"2\"");
}

} // namespace
