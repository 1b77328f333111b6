// Which files the host refuses to take for a plug-in module, and the message that says why.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hostsim/Module.h"
#include "support/TestDirectory.h"

namespace {

// A file of text under a module's name.
class NotAModule {
public:
  // The stream is a temporary, so the text is flushed and the file closed before the constructor
  // returns and a test tries to load it.
  NotAModule() { std::ofstream(path_) << "this is no shared object\n"; }
  [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
  // Must stay declared before `path_`, whose initialiser calls into it; members are built in
  // declaration order.
  velorim::testing::TestDirectory folder_;
  std::filesystem::path path_ = folder_.file("not_a_module.so");
};

struct Refusal {
  const char *name;
  std::filesystem::path path;
  // Each part has to occur somewhere in the message, in whatever order.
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
  // A wrongly accepted file records a non-fatal failure, so the remaining cases still run; an
  // exception of another type would leave the loop and fail the test.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const hostsim::PluginModule module(c.path);
      ADD_FAILURE() << "accepted";
    } catch (const hostsim::ModuleError &error) {
      const std::string message = error.what();
      for (const auto &part : c.messageParts) {
        EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;
      }
    }
  }
}

TEST(PluginSession, RefusesAModuleWhoseGetPluginMadeNothingAndLetsItReleaseWhatItMadeFirst) {
  // Held open here as well, so that the module's count can be read after the session let go.
  const hostsim::DynamicLibrary module(FAKE_EMPTY_HOLDER_MODULE_PATH);
  // Loading one file twice in a process gives one image with one set of globals, so this pointer
  // sees the calls the session makes.
  const auto *deleteMeCalls = static_cast<const int *>(module.symbol("deleteMeCalls"));
  ASSERT_NE(deleteMeCalls, nullptr);
  hostsim::Host host;
  // Declared last, so it is destroyed first, while the host it refers to and the library opened
  // above still exist.
  hostsim::PluginSession session(host, FAKE_EMPTY_HOLDER_MODULE_PATH);
  try {
    session.load();
    ADD_FAILURE() << "loaded";
  } catch (const hostsim::ModuleError &error) {
    EXPECT_NE(std::string(error.what()).find("made no plug-in object"), std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(session.loaded());
  // Zero would mean the session let go without calling `deleteMe`, two that it called it both on
  // the failure and later.
  EXPECT_EQ(*deleteMeCalls, 1);
}

TEST(PluginModule, AcceptsTheVelorimModule) {
  const hostsim::PluginModule module(VELORIM_MODULE_PATH);
  EXPECT_EQ(module.exports().apiVersion, 95);
  EXPECT_NE(module.exports().createFunction, nullptr);
  EXPECT_NE(module.exports().destroyFunction, nullptr);
}

} // namespace
