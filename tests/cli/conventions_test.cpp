// The command line's conventions, which CLI11 keeps: --help and --version after any subcommand,
// options after their subcommand (an option before one is named as an option), nothing after
// --version, and a bare hostsim naming every subcommand.
#include <string>
#include <vector>

#include "HostsimRun.h"

namespace {

using velorim::cli_testing::HostsimTest;

// The adjacent literals join at compile time, so HOSTSIM_VERSION has to be a string literal. The
// newlines matter beyond the layout: they make Holds compare the whole of standard output with
// this text, so one extra line fails the test.
constexpr const char *Version = "hostsim " HOSTSIM_VERSION "\nplug-in interface version 95\n";

// One command line and its expected outcome. Both text and never must point to a string, since
// Holds reads them without a null check; an empty never means there is nothing to rule out.
struct Convention {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char *name;
  std::vector<std::string> arguments;
  int status;
  // What standard output is, when the status is 0; what standard error holds, when it is 2.
  const char *text;
  // What standard error must not hold.
  const char *never;
};

class CommandLineConvention : public HostsimTest,
                              public ::testing::WithParamInterface<Convention> {};

// The expected status, not the actual one, picks the stream to search, and the other stream must
// then be empty. The checks are EXPECTs, so a wrong status still lets the stream checks report
// what was printed.
TEST_P(CommandLineConvention, Holds) {
  const Convention &c = GetParam();
  const auto outcome = hostsim(c.arguments);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  if (c.status == 0) {
    // A newline in text asks for an exact match and its absence for a substring. Version contains
    // newlines and is compared whole, while "hostsim console [OPTIONS]" need only occur somewhere
    // in the longer help.
    if (std::string(c.text).find('\n') != std::string::npos) {
      EXPECT_EQ(outcome.out, c.text);
    } else {
      EXPECT_NE(outcome.out.find(c.text), std::string::npos) << outcome.out;
    }
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.text), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  // The guard is needed because find("") returns 0, not npos, so an empty never would fail the
  // check. For "--frob run s.session", the message must name --frob and must not contain the word
  // subcommand followed by a quotation mark.
  if (*c.never != '\0') {
    EXPECT_EQ(outcome.err.find(c.never), std::string::npos) << outcome.err;
  }
}

std::vector<Convention> conventions() {
  std::vector<Convention> cases{
      Convention{"help_alone", {"--help"}, 0, "hostsim run [OPTIONS] SCRIPT...", ""},
      Convention{"help_after_run", {"run", "--help"}, 0, "hostsim run [OPTIONS] SCRIPT...", ""},
      Convention{"help_after_console_and_an_option",
                 {"console", "--data", "d", "--help"},
                 0,
                 "hostsim console [OPTIONS]",
                 ""},
      Convention{"version_alone", {"--version"}, 0, Version, ""},
      Convention{"version_after_run", {"run", "--version"}, 0, Version, ""},
      Convention{
          "version_after_run_and_a_script", {"run", "s.session", "--version"}, 0, Version, ""},
      Convention{"version_after_console", {"console", "--version"}, 0, Version, ""},
      Convention{"an_option_before_the_subcommand",
                 {"--data", "d", "run", "s.session"},
                 2,
                 "hostsim: the option --data goes after the subcommand",
                 "subcommand \""},
      Convention{"an_option_with_its_value_before_the_subcommand",
                 {"--module=x.so", "console"},
                 2,
                 "hostsim: the option --module goes after the subcommand",
                 "subcommand \""},
      Convention{"an_unknown_option_before_the_subcommand",
                 {"--frob", "run", "s.session"},
                 2,
                 "hostsim: unknown option --frob",
                 "subcommand \""},
      Convention{"something_after_version",
                 {"--version", "extra"},
                 2,
                 "hostsim: --version takes nothing after it (\"extra\")",
                 ""},
      Convention{"something_after_help",
                 {"--help", "extra"},
                 2,
                 "hostsim: --help takes nothing after it (\"extra\")",
                 ""},
      Convention{
          "a_flag_given_a_value", {"--version=2"}, 2, "hostsim: --version takes no value", ""},
      // Windows' own style of options, "/data", is not hostsim's: there it is a path.
      Convention{"a_value_that_starts_with_a_slash",
                 {"run", "/scripts/s.session", "--data", "/d", "--version"},
                 0,
                 Version,
                 ""},
      Convention{"an_option_given_twice_takes_the_last",
                 {"run", "--canvas", "big", "--canvas=2x2", "--version"},
                 0,
                 Version,
                 ""}};
#ifdef HOSTSIM_TESTS_HAVE_VALIDATE
  // These rows hold only in a build that has validate. The row with no arguments expects validate
  // in the list of subcommands, so it cannot stand in the common table above.
  cases.insert(
      cases.end(),
      {Convention{"no_subcommand_names_validate_too",
                  {},
                  2,
                  "no subcommand: hostsim run SCRIPT..., hostsim console, hostsim validate",
                  ""},
       Convention{"help_after_validate", {"validate", "--help"}, 0, "usage: hostsim validate", ""},
       Convention{"version_after_validate", {"validate", "--version"}, 0, Version, ""},
       Convention{"version_after_validate_and_an_option",
                  {"validate", "--seed", "3", "--version"},
                  0,
                  Version,
                  ""},
       Convention{"a_validate_flag_given_a_value",
                  {"validate", "--list=yes"},
                  2,
                  "hostsim validate: --list takes no value",
                  ""}});
#endif
  return cases;
}

// ValuesIn copies the rows, so the temporary vector may go away after this statement. The lambda
// names each test after its row, so a failure shows "version_after_run" instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineConvention, ::testing::ValuesIn(conventions()),
                         [](const auto &test) { return std::string(test.param.name); });

// The help names the module a build made the default by its file alone, and no plug-in of its
// own.
TEST_F(HostsimTest, HelpNamesTheDefaultModuleByItsFileAndNoPlugInOfItsOwn) {
  const auto outcome = hostsimBeside(folder() / "SomePlugin.so", {"--help"});
  EXPECT_EQ(outcome.status, 0);
  // The module is given as a full path under the test's folder, but the expected phrase holds only
  // its last component.
  EXPECT_NE(outcome.out.find("SomePlugin.so beside hostsim, or where the build puts it"),
            std::string::npos)
      << outcome.out;
  // The search is case-sensitive and covers standard output only.
  EXPECT_EQ(outcome.out.find("Velorim"), std::string::npos) << outcome.out;
}

} // namespace
