// --window where no window can open: refused with the reason, before any session command runs.
#include <cstdlib>
#include <optional>
#include <string>

#include "HostsimRun.h"

namespace velorim::cli_testing {

namespace {

// Takes the display away for one test and gives it back after.
class NoDisplay {
public:
  NoDisplay() {
    if (const char *display = std::getenv("DISPLAY")) {
      saved_ = display;
    }
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  NoDisplay(const NoDisplay &) = delete;
  NoDisplay &operator=(const NoDisplay &) = delete;
  ~NoDisplay() {
    unsetenv("SDL_VIDEODRIVER");
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    }
  }

private:
  std::optional<std::string> saved_;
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

} // namespace

} // namespace velorim::cli_testing
