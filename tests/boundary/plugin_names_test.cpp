// The simulated host names no plug-in: the names a plug-in brings (its class, as its export record
// gives it; the variables and commands it registers when the host loads it) appear in no file
// under hostsim/. The names are taken from the plug-ins this build makes, so a new plug-in's
// names are held out of the host as soon as it is built.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"
#include "support/TestDirectory.h"

namespace {

struct Mention {
  std::string file; // relative to the folder searched, with '/'
  int line = 0;
  std::string name; // as the plug-in gives it
  friend bool operator==(const Mention &, const Mention &) = default;
};

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether `name` (lower case) stands in `line` (lower case) as a word of its own: no letter or
// digit on either side. An underscore or a dot is a boundary, so VELORIM_MODULE_PATH and
// velorim.so mention Velorim, while a longer word that only contains the name does not.
bool mentions(std::string_view line, std::string_view name) {
  for (std::size_t at = line.find(name); at != std::string_view::npos;
       at = line.find(name, at + 1)) {
    const bool startsWord = at == 0 || !isWordCharacter(line[at - 1]);
    const std::size_t end = at + name.size();
    const bool endsWord = end == line.size() || !isWordCharacter(line[end]);
    if (startsWord && endsWord) {
      return true;
    }
  }
  return false;
}

// Every mention of one of `names` in the files under `root`, in any case, sorted by file and
// line.
std::vector<Mention> mentionsUnder(const std::filesystem::path &root,
                                   const std::vector<std::string> &names) {
  std::vector<Mention> found;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string lower = lowered(line);
      for (const std::string &name : names) {
        if (mentions(lower, lowered(name))) {
          found.push_back(
              {std::filesystem::relative(entry.path(), root).generic_string(), number, name});
        }
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Mention &a, const Mention &b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return found;
}

std::string shown(const std::vector<Mention> &found) {
  std::ostringstream out;
  for (const Mention &mention : found) {
    out << mention.file << ":" << mention.line << ": names " << mention.name << "\n";
  }
  return out.str();
}

// The module files of the plug-ins this build makes, as the build lists them.
std::vector<std::filesystem::path> pluginModules() {
  std::vector<std::filesystem::path> modules;
  std::istringstream list(PLUGIN_MODULE_FILES);
  for (std::string file; std::getline(list, file, '|');) {
    if (!file.empty()) {
      modules.emplace_back(file);
    }
  }
  return modules;
}

struct PluginNames {
  std::string className;
  hostsim::RegisteredNames registered;
};

// What a host learns of the plug-in in `module`: its class from the record, and what it
// registers on load.
PluginNames namesOf(const std::filesystem::path &module) {
  hostsim::Host host;
  hostsim::PluginSession session(host, module);
  session.load();
  PluginNames names{session.module()->exports().pluginClassName, host.registeredNames()};
  session.unload();
  return names;
}

// Every name the plug-ins of this build bring, each once.
std::vector<std::string> everyPluginName() {
  std::vector<std::string> names;
  for (const auto &module : pluginModules()) {
    const PluginNames plugin = namesOf(module);
    names.push_back(plugin.className);
    names.insert(names.end(), plugin.registered.variables.begin(),
                 plugin.registered.variables.end());
    names.insert(names.end(), plugin.registered.commands.begin(), plugin.registered.commands.end());
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

struct SearchCase {
  const char *what;
  const char *file;
  const char *text;
  std::vector<Mention> expected;
};

TEST(PluginNames, TheSearchFindsEachNamePlantedInATreeAndNothingElse) {
  const std::vector<std::string> names = {"Velorim", "velorim_shots", "GoalTally"};
  const SearchCase cases[] = {
      {"a comment deep in the tree",
       "src/deep/Notes.h",
       "// first line\n// drawn for the Velorim plug-in\n",
       {{"src/deep/Notes.h", 2, "Velorim"}}},
      {"another case, inside a longer name split by underscores",
       "cli/Cli.cpp",
       "const char *v = \"VELORIM_SHOTS\";\n",
       {{"cli/Cli.cpp", 1, "Velorim"}, {"cli/Cli.cpp", 1, "velorim_shots"}}},
      {"a list file, a file name, a generator expression",
       "CMakeLists.txt",
       "x\nadd_dependencies(hostsim goaltally)\n$<TARGET_FILE:Velorim>\nVelorim.so\n",
       {{"CMakeLists.txt", 2, "GoalTally"},
        {"CMakeLists.txt", 3, "Velorim"},
        {"CMakeLists.txt", 4, "Velorim"}}},
      {"a file with no extension, CRLF lines",
       "README",
       "x\r\n\r\n  velorim\r\n",
       {{"README", 3, "Velorim"}}},
      {"only inside longer words",
       "words.cpp",
       "Velorimo\nmyvelorim\nGoalTally2\nvelorim_shotsx\n",
       {{"words.cpp", 4, "Velorim"}}},
      {"no name at all", "clean.cpp", "int main() { return 0; }\n", {}},
  };
  const velorim::testing::TestDirectory directory;
  int index = 0;
  for (const SearchCase &c : cases) {
    const std::filesystem::path tree = directory.path() / ("case-" + std::to_string(++index));
    std::filesystem::create_directories((tree / c.file).parent_path());
    std::ofstream(tree / c.file, std::ios::binary) << c.text;
    EXPECT_EQ(mentionsUnder(tree, names), c.expected) << c.what << ": found\n"
                                                      << shown(mentionsUnder(tree, names));
    std::filesystem::remove_all(tree);
  }
}

TEST(PluginNames, EachPluginBuiltHereBringsItsClassVariablesAndCommands) {
  // The search is only as good as the names it is given: each plug-in's arrive through the host.
  const std::vector<std::filesystem::path> modules = pluginModules();
  ASSERT_EQ(modules.size(), 2U) << PLUGIN_MODULE_FILES;
  const std::vector<std::string> names = everyPluginName();
  for (const char *name :
       {"Velorim", "velorim_speeds", "velorim_shots", "velorim_counts", "velorim_fullreset",
        "GoalTally", "goaltally_goals", "goaltally_clear"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST(PluginNames, NoneAppearsInAnyFileOfTheSimulatedHost) {
  const std::vector<Mention> found = mentionsUnder(HOSTSIM_SOURCE_DIR, everyPluginName());
  EXPECT_TRUE(found.empty()) << "hostsim/ names a plug-in:\n" << shown(found);
}

} // namespace
