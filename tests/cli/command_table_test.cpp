// The table of session commands against everything that lists them: the reader, --help and the
// README's command table.
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HostsimRun.h"
#include "SessionCommands.h"

namespace {

using hostsim::script::ArgumentKind;
using hostsim::script::CommandEntry;
using hostsim::script::CommandKind;
using hostsim::script::sessionCommands;
using velorim::cli_testing::HostsimTest;

// The pieces one after the other. (Built this way because g++ 12 at -O3 warns falsely about
// overlapping copies in a chain of string additions.)
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) {
    text.append(piece);
  }
  return text;
}

// A line that uses the command as its synopsis shows it.
std::string exampleOf(const CommandEntry &entry) {
  // The line begins with the command's own words, and each argument then adds a sample value with
  // its own leading blank. An entry without arguments gives just its words.
  std::string line(entry.words);
  for (const auto &argument : entry.arguments) {
    switch (argument.kind) {
    case ArgumentKind::None:
      // This continues the for loop, not the switch, so an argument of this kind adds nothing, not
      // even a blank.
      continue;
    case ArgumentKind::Seconds:
    case ArgumentKind::Component:
      line += " 1";
      break;
    case ArgumentKind::Speed:
      line += " 64";
      break;
    case ArgumentKind::Name:
      line += " velorim_shots";
      break;
    case ArgumentKind::Choice:
      line += ' ';
      // A choice's name lists its alternatives with bars between them and the first is taken:
      // "on|off" gives "on". Without a bar, find returns npos and substr returns the whole name.
      line += argument.name.substr(0, argument.name.find('|'));
      break;
    case ArgumentKind::CanvasSize:
      line += " 10x10";
      break;
    case ArgumentKind::File:
      line += " a.png";
      break;
    case ArgumentKind::Text:
      line += " some text";
      break;
    case ArgumentKind::Line:
      line += " velorim_shots 1";
      break;
    }
  }
  return line;
}

// Duplicates show up as refused inserts into the two sets. Each entry is then turned into an
// example line and read back, which must give the kind it came from. As the kinds are distinct,
// the final count shows that none is left out, provided the enum counts up from 0 and ExpectSaved
// is its last value.
TEST(SessionCommandTable, NamesEveryCommandOnceAndTheReaderReadsEachAsItsEntry) {
  std::set<CommandKind> kinds;
  std::set<std::string> synopses;
  for (const CommandEntry &entry : sessionCommands()) {
    SCOPED_TRACE(entry.synopsis());
    EXPECT_TRUE(kinds.insert(entry.kind).second);
    EXPECT_TRUE(synopses.insert(entry.synopsis()).second);
    EXPECT_FALSE(entry.help.empty());
    const auto parsed = hostsim::script::parseLine(exampleOf(entry));
    // Has to stop the test here, because the next line dereferences the command. The trace above
    // names the entry that failed.
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(parsed.command->kind, entry.kind);
  }
  // Every kind the runner knows, from the first to the last.
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(CommandKind::ExpectSaved) + 1);
}

// The README's rows under "### Session scripts": synopsis and effect, with `\|` read as `|`.
std::vector<std::pair<std::string, std::string>> readmeCommandRows(const std::string &readme) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Without that heading, find returns npos and substr throws std::out_of_range, so the calling
  // test fails instead of comparing an empty table.
  std::istringstream lines(readme.substr(readme.find("### Session scripts")));
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "| command | effect |") {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) {
      continue;
    }
    // The first line that is no row ends the table, so later tables in the README are not read.
    if (line.rfind("| `", 0) != 0) {
      break;
    }
    // In "| `load` | Loads |" the synopsis starts at 3 and close is 7, giving "load"; the effect
    // starts at 11, after the four characters of the separator.
    const std::size_t close = line.find("` | ", 3);
    std::string synopsis = line.substr(3, close - 3);
    for (std::size_t bar = synopsis.find("\\|"); bar != std::string::npos;
         bar = synopsis.find("\\|", bar)) {
      // Only the backslash goes. The bar moves to this position, and the next search starts there.
      synopsis.erase(bar, 1);
    }
    std::string effect = line.substr(close + 4);
    if (effect.size() >= 2 && effect.compare(effect.size() - 2, 2, " |") == 0) {
      effect.resize(effect.size() - 2);
    }
    rows.emplace_back(std::move(synopsis), std::move(effect));
  }
  return rows;
}

TEST_F(HostsimTest, HelpAndTheReadmeListTheCommandTableAndItsArgumentRules) {
  std::vector<std::pair<std::string, std::string>> table;
  for (const CommandEntry &entry : sessionCommands()) {
    table.emplace_back(entry.synopsis(), std::string(entry.help));
  }

  const auto help = hostsim({"--help"});
  ASSERT_EQ(help.status, 0);
  for (const auto &[synopsis, effect] : table) {
    std::string row(2, ' ');
    row.append(synopsis);
    // Effects line up at column 26, with at least one blank before them: a 6-character synopsis
    // makes a row of 8, padded to 26, while one of 30 makes 32, padded to 33.
    row.resize(std::max<std::size_t>(row.size() + 1, 26), ' ');
    row.append(effect);
    EXPECT_NE(help.out.find(row), std::string::npos) << synopsis;
  }

  const std::string readme = readFile(VELORIM_README);
  ASSERT_FALSE(readme.empty()) << VELORIM_README;
  // Whole lists are compared, so a missing, extra or reordered row fails as well as a changed
  // text.
  EXPECT_EQ(readmeCommandRows(readme), table);
  for (const std::string &rule : hostsim::script::argumentRules()) {
    // The line breaks on both sides make the rule match as a complete line, not as part of a
    // longer one.
    EXPECT_NE(help.out.find(joined({"\n", rule, "\n"})), std::string::npos) << rule;
    EXPECT_NE(readme.find(joined({"\n- ", rule, "\n"})), std::string::npos) << rule;
  }
}

} // namespace
