// Console variables on the simulated host: registration, the saved configuration, the integer
// reading and the refused registration.
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Host.h"

namespace {

// Each test registers variables on its own host and compares what the returned wrapper reads with
// what the host holds, live or saved.
class ConsoleVariables : public ::testing::Test {
protected:
  // Registers with no lower or upper limit, so that values such as -7 or 2147483647 are stored as
  // given.
  CVarWrapper registerVariable(const std::string &name, const std::string &defaultValue,
                               bool saveToConfig = true) {
    return host.consoleHandle()->registerCvar(name, defaultValue, "a variable", true, false, 0.0F,
                                              false, 0.0F, saveToConfig);
  }

  hostsim::Host host;
};

struct IntReading {
  std::string text;
  std::int32_t value;
};

// The reading skips leading blanks, takes an optional sign and stops at the first character that
// is no digit: 12abc gives 12, and abc or a lone minus gives 0. A number past either end of the
// 32-bit range stops at that end, so 2147483648 reads as 2147483647. The text itself is kept
// unchanged.
TEST_F(ConsoleVariables, ReadTheirTextAsAnIntegerThatSaturates) {
  const std::vector<IntReading> cases = {
      {"42", 42},
      {"  -7", -7},
      {"\t+8", 8},
      {"12abc", 12},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::numeric_limits<std::int32_t>::max()},
      {"-2147483649", std::numeric_limits<std::int32_t>::min()},
      {"99999999999999999999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999999999999999999", std::numeric_limits<std::int32_t>::min()},
  };
  CVarWrapper variable = registerVariable("number", "0");
  for (const auto &c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    variable.setValue(c.text);
    EXPECT_EQ(variable.getStringValue(), c.text);
    EXPECT_EQ(variable.getIntValue(), c.value);
  }
}

TEST_F(ConsoleVariables, TakeTheirDefaultWhenNothingWasSaved) {
  const CVarWrapper variable = registerVariable("velorim_shots", "0");
  EXPECT_FALSE(variable.IsNull());
  EXPECT_EQ(variable.getStringValue(), "0");
  EXPECT_EQ(host.variableValue("velorim_shots"), "0");
}

// A saved value wins over the default passed at registration.
TEST_F(ConsoleVariables, RestoreASavedValueAtRegistration) {
  host.setSavedValue("velorim_shots", "17");
  const CVarWrapper variable = registerVariable("velorim_shots", "0");
  EXPECT_EQ(variable.getStringValue(), "17");
  EXPECT_EQ(variable.getIntValue(), 17);
}

// Once a variable exists, registering it again takes neither the saved 1, nor the new default: the
// live 5,6, stays.
TEST_F(ConsoleVariables, KeepTheirCurrentValueWhenRegisteredAgain) {
  host.setSavedValue("velorim_counts", "1,");
  CVarWrapper first = registerVariable("velorim_counts", "");
  first.setValue("5,6,");
  const CVarWrapper second = registerVariable("velorim_counts", "default");
  EXPECT_EQ(second.getStringValue(), "5,6,");
  // Both wrappers name one variable.
  first.setValue("7,");
  EXPECT_EQ(second.getStringValue(), "7,");
}

// The refusal waits for its own name, so registering another variable in between does not use it
// up.
TEST_F(ConsoleVariables, RefuseOnlyTheNextRegistrationOfTheChosenName) {
  host.setSavedValue("velorim_speeds", "101");
  host.refuseNextRegistration("velorim_speeds");
  const CVarWrapper other = registerVariable("velorim_shots", "0");
  EXPECT_FALSE(other.IsNull());

  CVarWrapper refused = registerVariable("velorim_speeds", "");
  EXPECT_TRUE(refused.IsNull());
  EXPECT_EQ(refused.getStringValue(), "");
  EXPECT_EQ(refused.getIntValue(), 0);
  // Writing through a null wrapper must have no effect: the host still knows no variable of that
  // name.
  refused.setValue("111");
  EXPECT_EQ(host.variableValue("velorim_speeds"), std::nullopt);

  const CVarWrapper accepted = registerVariable("velorim_speeds", "");
  EXPECT_FALSE(accepted.IsNull());
  // The refusal is spent after one registration, and the saved 101 survived both it and the write
  // of 111.
  EXPECT_EQ(accepted.getStringValue(), "101");
  // A copy of the refused wrapper refers to no variable either.
  const CVarWrapper refusedCopy(refused); // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(refusedCopy.IsNull());
}

TEST_F(ConsoleVariables, AreStoredByWriteconfigWhenTheyAreSavedVariables) {
  CVarWrapper kept = registerVariable("velorim_speeds", "");
  // Registered with saving off, so writeconfig must leave it out of the stored values and out of
  // what the listener receives.
  CVarWrapper passing = registerVariable("scratch", "x", false);
  kept.setValue("1");
  passing.setValue("y");
  EXPECT_EQ(host.savedValue("velorim_speeds"), std::nullopt) << "stored before writeconfig";

  std::vector<hostsim::ConfigValues> written;
  host.onConfigWritten(
      [&written](const hostsim::ConfigValues &values) { written.push_back(values); });
  host.consoleHandle()->executeCommand("writeconfig", false);
  EXPECT_EQ(host.savedValue("velorim_speeds"), "1");
  EXPECT_EQ(host.savedValue("scratch"), std::nullopt);
  // One writeconfig must notify the listener once, with the complete set of saved values.
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written.front(), (hostsim::ConfigValues{{"velorim_speeds", "1"}}));
}

TEST_F(ConsoleVariables, ReachNothingOnceTheirHostIsGone) {
  // Declared outside the inner block so that the wrapper outlives its host.
  std::optional<CVarWrapper> survivor;
  {
    hostsim::Host shortLived;
    survivor = shortLived.consoleHandle()->registerCvar("velorim_shots", "3", "", true, false, 0.0F,
                                                        false, 0.0F, true);
    // Read while the host lives, which shows that the null wrapper below comes from the host's end
    // and not from a failed registration.
    EXPECT_EQ(survivor->getIntValue(), 3);
  }
  EXPECT_TRUE(survivor->IsNull());
  EXPECT_EQ(survivor->getStringValue(), "");
  // There is no host left to write to, so this call has to return without touching freed memory.
  survivor->setValue("4");
  const CVarWrapper copy(*survivor); // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.IsNull());
}

} // namespace
