// A variable's name as config.cfg holds it, written bare before its value: a name the file holds
// is registered, saved and read back as it was; one it does not is refused as a breach of the
// host's contracts that says which name and why, and nothing is saved under it.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/ConfigFile.h"
#include "hostsim/Host.h"

namespace {

using hostsim::Breach;
using hostsim::ContractBreaches;

struct Named {
  const char *label;
  std::string name;
  // What the breach says of the name; empty for a name the file holds.
  std::string detail;
  // Whether config.cfg's reader, given the line written for the name, reads another name or
  // none: so for every name refused for a blank, a quote or a line break, not for one refused
  // only to keep to what the game's own names use.
  bool lostOnReading = false;
};

class VariableNames : public ::testing::Test {
protected:
  VariableNames() {
    host.setTraceSink([this](std::string_view line) { trace.emplace_back(line); });
  }

  CVarWrapper registerInOnLoad(const std::string &name) {
    const hostsim::PluginCallScope loading(host, "onLoad", true);
    return host.consoleHandle()->registerCvar(name, "0", "goals so far", true, false, 0.0F, false,
                                              0.0F, true);
  }

  [[nodiscard]] std::vector<std::string> breachLines() const {
    std::vector<std::string> lines;
    for (const auto &line : trace) {
      if (line.starts_with("! ")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  hostsim::Host host;
  std::vector<std::string> trace;
};

class AVariableName : public VariableNames, public ::testing::WithParamInterface<Named> {};

TEST_P(AVariableName, IsRegisteredAndSavedOnlyWhenConfigCfgReadsItBack) {
  const Named &param = GetParam();
  CVarWrapper variable = registerInOnLoad(param.name);
  variable.setValue("7");
  host.enterConsoleLine("writeconfig");

  const std::string line = hostsim::formatConfigLine(param.name, "7") + "\n";
  const hostsim::ConfigReading reading = hostsim::parseConfig(line);
  const bool readBack =
      reading.problems.empty() && reading.values == hostsim::ConfigValues{{param.name, "7"}};
  EXPECT_EQ(readBack, !param.lostOnReading) << line;

  if (param.detail.empty()) {
    EXPECT_FALSE(variable.IsNull());
    EXPECT_EQ(host.contractBreaches(), ContractBreaches{});
    EXPECT_EQ(host.savedValues(), (hostsim::ConfigValues{{param.name, "7"}}));
    return;
  }
  EXPECT_TRUE(variable.IsNull());
  EXPECT_EQ(variable.getStringValue(), "");
  EXPECT_EQ(host.contractBreaches(), ContractBreaches::of({{Breach::NameConfigCannotHold, 1}}));
  EXPECT_EQ(breachLines(), std::vector<std::string>{
                               "! contract breach: variable name config.cfg cannot hold: " +
                               param.detail + " (CVarManagerWrapper::registerCvar, from onLoad)"});
  EXPECT_EQ(hostsim::Host::processLastBreach(Breach::NameConfigCannotHold),
            param.detail + ", in CVarManagerWrapper::registerCvar, from onLoad");
  EXPECT_TRUE(host.savedValues().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, AVariableName,
    ::testing::Values(
        Named{"a_plain_name", "goal_tally", ""},
        Named{"a_name_with_digits_dots_and_dashes", "cl_goal-tally.v2", ""},
        Named{"a_name_with_a_blank", "goal tally", "\"goal tally\" has a blank at byte 5", true},
        Named{"a_name_with_a_tab", "goal\ttally", "\"goal\\x09tally\" has a blank at byte 5", true},
        Named{"an_empty_name", "", "the name is empty", true},
        Named{"a_name_with_a_quote", "goal\"tally",
              "\"goal\\\"tally\" has a double quote at byte 5", true},
        Named{"a_name_with_a_line_break", "goal\ntally",
              "\"goal\\x0atally\" has a control character at byte 5", true},
        Named{"a_name_ending_in_a_carriage_return", "goal\r",
              "\"goal\\x0d\" has a control character at byte 5", true},
        Named{"a_name_with_an_escape_character", "\x1b[31mgoal",
              "\"\\x1b[31mgoal\" has a control character at byte 1"},
        Named{"a_name_with_a_backslash", "goals\\tally",
              "\"goals\\\\tally\" has a backslash at byte 6"},
        Named{"a_name_outside_ascii", "buts_marqu\xC3\xA9s",
              "\"buts_marqu\xC3\xA9s\" has a byte outside ASCII at byte 11"},
        Named{"a_name_that_reads_backwards", "\xE2\x80\xAEsllat",
              "\"\\xe2\\x80\\xaesllat\" has a byte outside ASCII at byte 1"}),
    [](const auto &test) { return std::string(test.param.label); });

TEST_F(VariableNames, ARefusedOneIsTracedQuotedSoThatItReadsAsOneWord) {
  CVarWrapper variable = registerInOnLoad("goal tally");
  trace.clear();
  variable.setValue("3");
  EXPECT_EQ(trace, std::vector<std::string>{"CVarWrapper::setValue \"goal tally\" \"3\""});
}

} // namespace
