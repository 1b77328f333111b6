// --window where no window can open: refused with the reason, before any session command runs.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HostsimRun.h"

namespace velorim::cli_testing {

namespace {

// Sets the environment variables a window depends on for one test, and puts them back after;
// a null value unsets it.
class Environment {
public:
  explicit Environment(const std::vector<std::pair<const char *, const char *>> &values) {
    for (const auto &[name, value] : values) {
      const char *before = std::getenv(name);
      saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  Environment(const Environment &) = delete;
  Environment &operator=(const Environment &) = delete;
  ~Environment() {
    for (const auto &[name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Takes the display away for one test, naming SDL's X11 driver as the user can.
class NoDisplay : public Environment {
public:
  NoDisplay() : Environment({{"DISPLAY", nullptr}, {"SDL_VIDEODRIVER", "x11"}}) {}
};

using WindowOptionTest = HostsimTest;

TEST_F(WindowOptionTest, WithoutADisplayOrAWindowLibraryItIsRefusedWithTheReasonAndNothingRuns) {
  const NoDisplay noDisplay;
  const Outcome outcome =
      hostsim({"console", "--window", "--module", VELORIM_MODULE_PATH, "--data", data().string()},
              "load\ngoal\n");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("hostsim: --window: ", 0), 0U) << outcome.err;
  // The reason follows: no display here, or a build without the window.
  EXPECT_GT(outcome.err.size(), std::string("hostsim: --window: \n").size()) << outcome.err;
  EXPECT_EQ(outcome.out.find("Velorim Plugin Loaded!"), std::string::npos) << outcome.out;
  EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
}

struct NoWindowCase {
  const char *name;
  std::vector<std::pair<const char *, const char *>> environment;
  // What the reason names, on a build with the window.
  const char *reason;
};

class NoWindowWithoutADesktop : public HostsimTest,
                                public ::testing::WithParamInterface<NoWindowCase> {};

// SDL left to itself falls back to a driver that shows nothing; hostsim takes only a desktop's,
// and says which display it could not reach.
TEST_P(NoWindowWithoutADesktop, IsRefusedWithTheReasonBeforeAnythingRuns) {
  const NoWindowCase &c = GetParam();
  // No Wayland compositor either, on a desktop that runs one: its sockets live in a runtime
  // folder that is not there.
  std::vector<std::pair<const char *, const char *>> variables = {
      {"SDL_VIDEODRIVER", nullptr},
      {"WAYLAND_DISPLAY", nullptr},
      {"XDG_RUNTIME_DIR", "/nonexistent-hostsim-runtime"}};
  // Each variable once, the case's value over the default, so that each is put back as it was.
  for (const auto &change : c.environment) {
    const auto same = std::find_if(variables.begin(), variables.end(), [&change](const auto &set) {
      return std::string_view(set.first) == change.first;
    });
    if (same != variables.end()) {
      same->second = change.second;
    } else {
      variables.push_back(change);
    }
  }
  const Environment environment(variables);
  const Outcome outcome = runScript("load\ngoal\n", {"--window"});
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_EQ(outcome.err.find("hostsim: --window"), 0U) << outcome.err;
  if (outcome.err.find("this build has no window") == std::string::npos) {
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoWindowWithoutADesktop,
    ::testing::Values(NoWindowCase{"no_display", {{"DISPLAY", nullptr}}, "x11: DISPLAY is not set"},
                      // A display number no X server of this machine listens on.
                      NoWindowCase{"a_display_no_server_answers",
                                   {{"DISPLAY", ":65000"}},
                                   "x11: no X server answers on DISPLAY=:65000"},
                      NoWindowCase{"no_runtime_folder",
                                   {{"DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
                                   "wayland: XDG_RUNTIME_DIR is not set"}),
    [](const auto &test) { return std::string(test.param.name); });

// A canvas of no area has nothing a window could show: refused before anything runs, not a run
// with no window.
TEST_F(WindowOptionTest, ACanvasOfNoAreaIsRefusedForTheWindow) {
  for (const char *canvas : {"0x0", "640x0", "0x480"}) {
    const Outcome outcome = runScript("load\n", {"--window", "--canvas", canvas});
    EXPECT_EQ(outcome.status, 2) << canvas;
    if (outcome.err.find("this build has no window") == std::string::npos) {
      EXPECT_NE(outcome.err.find(std::string("--window needs a canvas of at least 1x1 to show "
                                             "(--canvas ") +
                                 canvas),
                std::string::npos)
          << outcome.err;
    }
    EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
  }
}

} // namespace

} // namespace velorim::cli_testing
