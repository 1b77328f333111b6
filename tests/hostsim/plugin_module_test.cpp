// Loading modules as the host does: which files it refuses and why, and a plug-in session from
// load to unload.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "hostsim/Module.h"

namespace {

// A file of text under a module's name.
class NotAModule {
public:
  // The temporary stream closes at the end of the statement, so the text has been written out
  // before a test opens the path.
  NotAModule() { std::ofstream(path_) << "this is no shared object\n"; }
  // A copy would share the path, and the first destructor to run would delete the file under the
  // other.
  NotAModule(const NotAModule &) = delete;
  NotAModule &operator=(const NotAModule &) = delete;
  ~NotAModule() {
    // The overload with an error code reports a failed removal without throwing for it, which
    // matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
  // The random number makes it unlikely that test processes running at once share a file.
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("hostsim_not_a_module_" + std::to_string(std::random_device{}()) + ".so");
};

struct Refusal {
  const char *name;
  std::filesystem::path path;
  // Each must occur somewhere in the message; neither their order nor the text between them is
  // checked, which leaves room for a further reason after the last colon.
  std::vector<std::string> messageParts;
};

TEST(PluginModule, RefusesWhatIsNoUsablePluginWithAMessageNamingFileAndReason) {
  const NotAModule text;
  const std::vector<Refusal> cases = {
      {"a module for another interface version",
       FAKE_WRONG_VERSION_MODULE_PATH,
       {FAKE_WRONG_VERSION_MODULE_PATH, "built for plug-in interface version 94",
        "this host runs version 95"}},
      {"a record without its functions",
       FAKE_NO_FUNCTIONS_MODULE_PATH,
       {FAKE_NO_FUNCTIONS_MODULE_PATH, "without its create or destroy function"}},
      {"a library without a record",
       PLUGINSDK_LIBRARY_PATH,
       {PLUGINSDK_LIBRARY_PATH, "has no export record \"exports\": not a plug-in"}},
      {"a file of text", text.path(), {"cannot load module " + text.path().string() + ": "}},
      {"a missing file",
       "/nonexistent/Velorim.so",
       {"cannot load module /nonexistent/Velorim.so: "}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const hostsim::PluginModule module(c.path);
      // Non-fatal, so the remaining cases still run; only ModuleError is caught, and any other
      // exception fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const hostsim::ModuleError &error) {
      const std::string message = error.what();
      for (const auto &part : c.messageParts) {
        EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;
      }
    }
  }
}

TEST(PluginModule, AcceptsTheVelorimModule) {
  const hostsim::PluginModule module(VELORIM_MODULE_PATH);
  EXPECT_EQ(module.exports().apiVersion, 95);
  EXPECT_NE(module.exports().createFunction, nullptr);
  EXPECT_NE(module.exports().destroyFunction, nullptr);
}

TEST(PluginSession, UnloadsAPluginSoThatNothingOfItStaysWithTheHost) {
  hostsim::Host host;
  // Taken before the load, as the checks at the end compare with this state rather than with fixed
  // counts.
  const hostsim::LiveWrappers before = host.liveWrappers();
  const long consoleUses = host.consoleHandle().use_count();
  {
    // The inner scope destroys the session before the final counts are read, so they cover its
    // destructor as well as unload.
    hostsim::PluginSession session(host, VELORIM_MODULE_PATH);
    session.load();
    ASSERT_TRUE(session.loaded());
    ASSERT_NE(session.plugin(), nullptr);
    EXPECT_EQ(host.consoleLog().front(), "Velorim Plugin Loaded!");
    EXPECT_NE(host.registrations(), hostsim::Registrations{});

    session.unload();
    EXPECT_FALSE(session.loaded());
    EXPECT_EQ(session.plugin(), nullptr);
    EXPECT_EQ(host.registrations(), hostsim::Registrations{});
  }
  // The module's teardown let go of the console it logged through, and of every variable.
  EXPECT_EQ(host.consoleHandle().use_count(), consoleUses);
  EXPECT_EQ(host.liveWrappers(), before);
}

TEST(PluginSession, LeavesNothingLoadedWhenTheModuleIsRefused) {
  hostsim::Host host;
  hostsim::PluginSession session(host, FAKE_WRONG_VERSION_MODULE_PATH);
  // The module is opened in load and not in the constructor, so the throw leaves a live session to
  // inspect.
  EXPECT_THROW(session.load(), hostsim::ModuleError);
  EXPECT_FALSE(session.loaded());
  EXPECT_EQ(session.module(), nullptr);
}

} // namespace
