// Saving config.cfg: the user's permission bits and links are the user's, a read-only file is
// not replaced, a killed run's temporary file goes, and a disk that fails for a while (through
// the file layer's fault seam) loses nothing once it takes writes again.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "HostsimRun.h"
#include "hostsim/ConfigFile.h"
#include "hostsim/FileFaults.h"

namespace {

using velorim::cli_testing::HostsimTest;
namespace fs = std::filesystem;

// Changes the shot count and saves it by hand once. Tests append their own expectations or an
// unload, so every line here ends in a line break.
constexpr const char *SaveShots = "load\n"
                                  "console velorim_shots 7\n"
                                  "console writeconfig\n";

std::vector<std::string> namesIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory_iterator gives names in no specified order. Sorting lets callers compare with a
  // fixed list, which they must write in sorted order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HostsimTest, AConfigThatCannotBeReplacedIsAnErrorNamingTheFileAndLeavesNoTemporaryFile) {
  // A folder where the file should be: the rename over it fails.
  const auto file = folder() / "config.cfg";
  // Creates config.cfg itself as a folder and puts another inside it, so that the obstacle is not
  // even an empty folder.
  fs::create_directories(file / "in-the-way");
  try {
    hostsim::writeConfigFile(file, {{"velorim_shots", "2"}});
    // Reached only when writeConfigFile returns without throwing, which would mean the obstacle
    // did not stop it.
    ADD_FAILURE() << "a folder in the way was replaced";
  } catch (const hostsim::ConfigError &problem) {
    EXPECT_NE(std::string(problem.what()).find("cannot replace " + file.string()),
              std::string::npos)
        << problem.what();
  }
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"config.cfg"});
}

// The run still changes the variable in memory, so the script's own expectation of 7 holds. Status
// 2 therefore comes from the save that failed, and the file must keep both its old content and its
// mode.
TEST_F(HostsimTest, AReadOnlyConfigIsNotReplacedEvenByRootAndTheRunEndsWithStatus2) {
  // Root passes every access test; the mode is what says the user wants the file left alone.
  const auto file = writeFile("data/config.cfg", "velorim_shots \"3\"\n");
  // These three bits are mode 0444, the number the message below quotes.
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(file, readOnly);
  const auto outcome = runScript(std::string(SaveShots) + "expect cvar velorim_shots 7\n");
  EXPECT_EQ(outcome.status, 2) << outcome.err;
#ifdef _WIN32
  const std::string why = ", which is read-only";
#else
  const std::string why = ", which has no write permission (mode 0444)";
#endif
  EXPECT_NE(outcome.err.find("a save of config.cfg failed: cannot save " +
                             (data() / "config.cfg").string() + why),
            std::string::npos)
      << outcome.err;
  // The closing message is matched only in part, so the check does not depend on how many saves
  // failed.
  EXPECT_NE(outcome.err.find("not reach the disk"), std::string::npos) << outcome.err;
  EXPECT_EQ(readFile(file), "velorim_shots \"3\"\n");
  // The mask keeps the nine read, write and execute bits and drops the set-id and sticky bits from
  // the comparison.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, readOnly);
  // Writable again, so that the test's folder can be removed on every system.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
struct KeptMode {
  const char *name;
  fs::perms mode;
};

class SavedConfigMode : public HostsimTest, public ::testing::WithParamInterface<KeptMode> {};

// A save renames a new file over the old one, so the old mode survives only if it is carried over
// to the new file.
TEST_P(SavedConfigMode, IsTheModeTheFileHadBefore) {
  const auto file = writeFile("data/config.cfg", "velorim_shots \"3\"\n");
  // Set after the file is written, since the mode of a newly created file also depends on the
  // process's umask.
  fs::permissions(file, GetParam().mode);
  // The expectation on the saved value proves that the file really was rewritten; an untouched
  // file would keep its mode anyway.
  const auto outcome = runScript(std::string(SaveShots) + "expect saved velorim_shots 7\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, GetParam().mode);
}

// In octal the modes are 0600, 0660 and 0200. All three have the owner's write bit, which the
// read-only case above lacks.
INSTANTIATE_TEST_SUITE_P(
    Modes, SavedConfigMode,
    ::testing::Values(KeptMode{"private", fs::perms::owner_read | fs::perms::owner_write},
                      KeptMode{"group_writable", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::group_write},
                      KeptMode{"write_only_for_the_owner", fs::perms::owner_write}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(HostsimTest, ASymlinkedConfigStaysALinkAndItsTargetHoldsTheSave) {
  const auto target = writeFile("elsewhere/real.cfg", "velorim_shots \"3\"\n");
  fs::create_directories(data());
  // A relative link is resolved from the folder that holds it, so this one leads from data up to
  // the test's folder and down into elsewhere. The data folder has to exist before the link can be
  // made in it.
  fs::create_symlink(fs::path("..") / "elsewhere" / "real.cfg", data() / "config.cfg");
  const auto outcome = runScript(std::string(SaveShots) + "expect saved velorim_shots 7\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // A rename onto the link's own path would put a plain file in its place, leaving the target with
  // the old value.
  EXPECT_TRUE(fs::is_symlink(data() / "config.cfg"));
  EXPECT_NE(readFile(target).find("velorim_shots \"7\"\n"), std::string::npos) << readFile(target);
  // The target's folder is checked as well, since no temporary file may stay beside the real file.
  EXPECT_EQ(namesIn(folder() / "elsewhere"), std::vector<std::string>{"real.cfg"});
}
#endif

// Only TARGET.PID.tmp is a save's temporary file; config.cfg.tmp, which no hostsim writes, is
// the user's and stays.
TEST_F(HostsimTest, AKilledRunsTemporaryFilesAreRemovedAtTheNextStartAndOthersAreLeftAlone) {
  writeFile("data/config.cfg", "velorim_shots \"3\"\n");
  // The value breaks off in the middle, as a write cut short would leave it. The number between
  // the two dots marks the file as a save's own.
  writeFile("data/config.cfg.4242.tmp", "velorim_shots \"tor");
  writeFile("data/config.cfg.tmp", "");
  // Has the same shape as a temporary file but a word where the process number would be, so it
  // must stay.
  writeFile("data/config.cfg.backup.tmp", "mine");
  const auto outcome = runScript("load\nexpect cvar velorim_shots 3\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Only the numbered file is gone. The run itself adds console.log and hostsim.lock to the
  // folder.
  EXPECT_EQ(namesIn(data()),
            (std::vector<std::string>{"config.cfg", "config.cfg.backup.tmp", "config.cfg.tmp",
                                      "console.log", "hostsim.lock"}));
}

// A disk that refuses the writes of one file while `failing` is on, as a full disk would.
class FullDisk : public HostsimTest {
protected:
  // The handler holds a pointer to this fixture and reads its members at each write, so refuse()
  // can be called after it is installed. An empty error code lets the write go ahead.
  FullDisk() {
    hostsim::injectWriteFaults([this](const fs::path &file) -> std::error_code {
      // The name is compared first, and the counter goes up only when it matches. Attempts are
      // therefore numbered for the failing file alone, whatever else is written in between.
      if (file.filename() != failingFile_ || !failing_(++attempts_)) {
        return {};
      }
      return std::make_error_code(std::errc::no_space_on_device);
    });
  }
  // The handler must go before the fixture does; left in place, it would use a destroyed object at
  // the next write of a later test.
  ~FullDisk() override { hostsim::injectWriteFaults({}); }
  // A copy would not be the object the installed handler points to, and its destruction would
  // remove the handler while the first one still needs it.
  FullDisk(const FullDisk &) = delete;
  FullDisk &operator=(const FullDisk &) = delete;

  // Writes of `file` numbered (from 1) where `failing` says so are refused.
  void refuse(std::string file, std::function<bool(int)> failing) {
    // The attempt counter is not reset here, so the numbering covers all writes of that file since
    // the counter began. Call this before the run whose writes are to be refused.
    failingFile_ = std::move(file);
    failing_ = std::move(failing);
  }

  static std::size_t count(const std::string &text, const std::string &part) {
    std::size_t found = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  }

private:
  std::string failingFile_;
  std::function<bool(int)> failing_;
  // Raised before it is passed on, so the first write is number 1. GoogleTest makes a new fixture
  // for each test, which starts the numbering again.
  int attempts_ = 0;
};

// The text comes from the error code because its wording differs between systems.
std::string noSpace() {
  return std::make_error_code(std::errc::no_space_on_device).message();
}

TEST_F(FullDisk, FailedSavesAreReportedOnceWithTheReasonAndTheNextSaveThatWorksSaysSo) {
  writeFile("data/config.cfg", "velorim_shots \"3\"\n");
  // The first two writeconfig commands are refused, so the saved value is still 3 after them. The
  // third gets through and puts 4 on the disk.
  refuse("config.cfg", [](int save) { return save == 1 || save == 2; });
  const auto outcome = runScript("load\n"
                                 "console velorim_shots 4\n"
                                 "console writeconfig\n"
                                 "console writeconfig\n"
                                 "expect saved velorim_shots 3\n"
                                 "console writeconfig\n"
                                 "expect saved velorim_shots 4\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Two saves failed but one report is expected; the second failure shows only in the count of the
  // "saved again" message.
  EXPECT_EQ(count(outcome.err, "a save of config.cfg failed"), 1U) << outcome.err;
  EXPECT_NE(outcome.err.find(noSpace()), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("config.cfg saved again, after 2 failed saves"), std::string::npos)
      << outcome.err;
  // The refused saves must not leave their temporary files behind either.
  EXPECT_EQ(namesIn(data()),
            (std::vector<std::string>{"config.cfg", "console.log", "hostsim.lock"}));
}

TEST_F(FullDisk, ASaveThatNeverGetsThroughEndsTheRunWithStatus2SayingWhatIsNotOnTheDisk) {
  writeFile("data/config.cfg", "velorim_shots \"3\"\n");
  refuse("config.cfg", [](int) { return true; });
  // There is no writeconfig here, so the one save is the unload's, which is why the message below
  // speaks of the last 1 save.
  const auto outcome = runScript("load\nconsole velorim_shots 9\nunload\n");
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_NE(outcome.err.find("the last 1 save of config.cfg did not reach the disk"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(noSpace()), std::string::npos) << outcome.err;
  EXPECT_EQ(readFile(data() / "config.cfg"), "velorim_shots \"3\"\n");
}

TEST_F(FullDisk, ConsoleLogLinesRefusedForAWhileAreWrittenInOrderWhenTheDiskTakesThemAgain) {
  // The numbers count attempts, not lines. The first line goes through and attempts 2 and 3 are
  // refused, so the lines that waited need a later attempt to reach the file.
  refuse("console.log", [](int line) { return line >= 2 && line <= 3; });
  const auto outcome = runScript("load\nunload\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(count(outcome.err, "cannot write"), 1U) << outcome.err;
  EXPECT_NE(outcome.err.find(noSpace()), std::string::npos) << outcome.err;
  EXPECT_EQ(count(outcome.err, "written again, with every line that waited"), 1U) << outcome.err;
  // The complete list is compared, so a line lost, doubled or out of order while the log was
  // refused would show.
  EXPECT_EQ(readLines(data() / "console.log"),
            (std::vector<std::string>{"Velorim Plugin Loaded!", "Velorim fully initialized!",
                                      "Saved speeds, shotCounter, and tileCounts on unload."}));
}

// The same with writes the system itself refuses: console.log's writes go to /dev/full while the
// disk is "full", so what the log keeps is what a real failed write() left it.
TEST_F(HostsimTest, ConsoleLogLinesARealWriteRefusedAreWrittenInOrderWhenTheDiskTakesThemAgain) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full here";
#else
  // Unlike the counter in FullDisk, this one goes up for every write the hook sees, whichever file
  // it belongs to.
  int write = 0;
  hostsim::divertWrites([&write](const fs::path &file) {
    ++write;
    // An empty path leaves the write where it was going. On Linux, /dev/full can be opened but
    // fails each write with "no space", the same reason noSpace() gives.
    return file.filename() == "console.log" && write >= 2 && write <= 3 ? fs::path("/dev/full")
                                                                        : fs::path();
  });
  const auto outcome = runScript("load\nunload\n");
  // Taken out as soon as the run ends, since the lambda refers to the local counter.
  hostsim::divertWrites({});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find(noSpace()), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("written again, with every line that waited"), std::string::npos)
      << outcome.err;
  EXPECT_EQ(readLines(data() / "console.log"),
            (std::vector<std::string>{"Velorim Plugin Loaded!", "Velorim fully initialized!",
                                      "Saved speeds, shotCounter, and tileCounts on unload."}));
#endif
}

// Every flushed save: the temporary file on the disk before the rename, and the rename on the
// disk (the folder flushed; on Windows written through) before the save counts as done.
TEST_F(HostsimTest, EverySaveFlushesTheTemporaryFileThenRenamesThenFlushesTheFolder) {
  // Collects each step with the path it was reported for, in the order the steps happened.
  std::vector<std::pair<std::string, fs::path>> steps;
  hostsim::observeSaveSteps(
      [&steps](std::string_view step, const fs::path &file) { steps.emplace_back(step, file); });
  const auto outcome = runScript(std::string(SaveShots) + "unload\n");
  hostsim::observeSaveSteps({});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
#ifdef _WIN32
  const std::vector<std::string> save{"flush", "rename"};
#else
  const std::vector<std::string> save{"flush", "rename", "flush folder"};
#endif
  // The writeconfig and the unload's.
  ASSERT_GE(steps.size(), 2 * save.size());
  // The steps must divide evenly into saves, or the remainder used in the loop would compare them
  // with the wrong ones. With three steps to a save, two saves give 6.
  ASSERT_EQ(steps.size() % save.size(), 0U);
  const fs::path config = data() / "config.cfg";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto &[step, file] = steps[i];
    // With three steps to a save, step 4 is the second save's rename, as 4 % 3 is 1.
    EXPECT_EQ(step, save[i % save.size()]) << "step " << i;
    if (step == "flush") {
      // The temporary file has to be in the config's own folder: a rename cannot move a file to
      // another file system.
      EXPECT_EQ(file.parent_path(), config.parent_path()) << file;
      EXPECT_EQ(file.filename().string().rfind("config.cfg.", 0), 0U) << file;
      EXPECT_EQ(file.extension(), ".tmp") << file;
    } else if (step == "rename") {
      EXPECT_EQ(file, config);
    } else {
      // Asks the file system whether both are the same folder, so a different spelling of the path
      // does not matter.
      EXPECT_TRUE(fs::equivalent(file, data())) << file;
    }
  }
}

TEST_F(FullDisk, ConsoleLogLinesThatNeverReachTheFileEndTheRunWithStatus2) {
  // No attempt after the first ever succeeds, so the waiting lines are still unwritten when the
  // run ends and the log holds its first line only.
  refuse("console.log", [](int line) { return line >= 2; });
  const auto outcome = runScript("load\nunload\n");
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_NE(outcome.err.find("the last lines of the console log did not reach"), std::string::npos)
      << outcome.err;
  EXPECT_EQ(readLines(data() / "console.log"), std::vector<std::string>{"Velorim Plugin Loaded!"});
}

} // namespace
