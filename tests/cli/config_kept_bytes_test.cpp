// The lines of config.cfg the host does not own come back byte for byte through any number of
// saves, with real hostsim processes: comments, lines it cannot read, unknown variables, blank
// lines, byte-order marks and every way of ending a line. Only the plug-in's own variables
// change.
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "HostsimProcess.h"
#include "HostsimRun.h"

namespace {

using velorim::cli_testing::Hostsim;
using velorim::cli_testing::HostsimTest;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Each run sets the plug-in's shot count and saves it three times: twice by hand, once at the
// unload.
constexpr std::string_view ThreeSaves = "load\n"
                                        "console velorim_shots 8\n"
                                        "console writeconfig\n"
                                        "console writeconfig\n"
                                        "unload\n";

struct KeptBytes {
  const char *name;
  std::string file;
  // The file after the saves with the plug-in's lines taken out; empty: the file as it was.
  std::string kept;
};

// The text without the lines of the plug-in's own variables (each with its line break); a
// byte-order mark in front of the first of them stays, being the file's.
std::string withoutPluginLines(std::string_view text) {
  std::string rest;
  if (text.starts_with(ByteOrderMark)) {
    rest.append(ByteOrderMark);
    text.remove_prefix(ByteOrderMark.size());
  }
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
    text.remove_prefix(line.size());
    if (!line.starts_with("velorim_")) {
      rest.append(line);
    }
  }
  return rest;
}

class AConfigLineTheHostDoesNotOwn : public HostsimTest,
                                     public ::testing::WithParamInterface<KeptBytes> {
protected:
  // One hostsim process making its three saves; false (reported) when it did not end well.
  [[nodiscard]] bool saveThreeTimes(int run) const {
    const auto name = "run" + std::to_string(run);
    const auto script = writeFile(name + ".session", ThreeSaves);
    Hostsim host({"run", "--data", data().string(), "--quiet", script.string()}, folder() / name);
    const int status = host.wait(120s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "run " << run << " ended with wait status " << status << ": " << host.err();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_P(AConfigLineTheHostDoesNotOwn, ComesBackByteForByteAfterEverySave) {
  const auto &param = GetParam();
  const auto file = writeFile("data/config.cfg", param.file);
  const std::string kept = param.kept.empty() ? param.file : param.kept;
  // Two runs, so that what one run saved is read again and saved again.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_TRUE(saveThreeTimes(run));
    const std::string saved = readFile(file);
    EXPECT_EQ(withoutPluginLines(saved), kept) << "after run " << run << ":\n" << saved;
    // Written with the line break of the file's first line, LF or CRLF.
    EXPECT_NE(saved.find("velorim_shots \"8\""), std::string::npos) << saved;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AConfigLineTheHostDoesNotOwn,
    ::testing::Values(
        KeptBytes{"a_line_ending_in_three_carriage_returns", "# note\r\r\r\na_setting \"x\"\n", {}},
        KeptBytes{"crlf_line_ends", "a_setting \"x\"\r\n# note\r\nz_setting \"y\"\r\n", {}},
        KeptBytes{"a_lone_carriage_return_inside_a_line", "# one\rtwo\na_setting \"x\"\n", {}},
        KeptBytes{"a_byte_order_mark", "\xEF\xBB\xBF# note\na_setting \"x\"\n", {}},
        KeptBytes{"a_second_byte_order_mark", "\xEF\xBB\xBF\xEF\xBB\xBF# note\n", {}},
        // Read without the first mark, the line is a variable: the mark stays what it was.
        KeptBytes{"an_unreadable_line_after_a_second_byte_order_mark",
                  "\xEF\xBB\xBF\xEF\xBB\xBF x_note \"1\"\n",
                  {}},
        KeptBytes{"an_unreadable_line", "not a setting at all\n// a comment\n; another\n", {}},
        KeptBytes{"an_unknown_variable_written_its_own_way",
                  "a_setting   \"two  blanks\"  \t\nz_setting\t\"q\\\"uote\\\\\"\n",
                  {}},
        KeptBytes{"blank_lines_of_blanks", "\n \t\n\r\n  \r\r\n", {}},
        KeptBytes{"control_bytes_and_bytes_that_are_not_utf8",
                  "#\x01\x1b[2J\xff\xfe\n"s + std::string(1, '\0') + "nul\n",
                  {}},
        // A line break follows the last line only because a line of the plug-in comes after it.
        KeptBytes{"a_last_line_without_a_line_break", "# last", "# last\n"},
        KeptBytes{"a_last_variable_without_a_line_break", "z_setting \"x\"", {}}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
