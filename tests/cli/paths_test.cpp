// Paths as the user means them: a module or a script named from the current folder, whatever the
// name holds, and snapshots only inside the data folder.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HostsimRun.h"
#include "SessionRunner.h"

namespace {

using velorim::cli_testing::HostsimTest;

// The test runs from a folder of its own, and goes back when it ends.
class FromAFolder {
public:
  explicit FromAFolder(const std::filesystem::path &folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  FromAFolder(const FromAFolder &) = delete;
  FromAFolder &operator=(const FromAFolder &) = delete;
  ~FromAFolder() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
  }

private:
  std::filesystem::path before_;
};

std::string moduleName() {
  return std::filesystem::path(VELORIM_MODULE_PATH).filename().string();
}
// A library the platform loader finds by its name alone, and that is no plug-in.
#ifdef _WIN32
constexpr const char *SystemLibrary = "kernel32.dll";
#else
constexpr const char *SystemLibrary = "libm.so.6";
#endif

struct PathCase {
  const char *name;
  // The path given, from the folder "work" in the test's folder; "@" stands for the test's
  // folder itself, for an absolute path.
  std::string path;
  int status;
  // What stderr holds when the status is 2.
  const char *message;
};

// `folder()/work` with `inner/` in it, the module copied to work/ and to the test's folder, and
// a session script at each of those places.
class PathsFromTheCurrentFolder : public HostsimTest,
                                  public ::testing::WithParamInterface<PathCase> {
protected:
  PathsFromTheCurrentFolder() {
    std::filesystem::create_directories(work() / "inner");
    std::filesystem::copy_file(VELORIM_MODULE_PATH, work() / moduleName());
    std::filesystem::copy_file(VELORIM_MODULE_PATH, folder() / moduleName());
    writeFile("work/s.session", Script);
    writeFile("up.session", Script);
  }

  [[nodiscard]] std::filesystem::path work() const { return folder() / "work"; }

  [[nodiscard]] std::string given() const {
    std::string path = GetParam().path;
    if (!path.empty() && path[0] == '@') {
      path = (folder() / path.substr(2)).string();
    }
    return path;
  }

  static constexpr const char *Script = "load\nexpect log \"Velorim fully initialized!\"\n";
};

using ModulePath = PathsFromTheCurrentFolder;

TEST_P(ModulePath, IsAFileFromTheCurrentFolderAndNeverALibrarySearchedFor) {
  const FromAFolder here(work());
  const auto outcome =
      hostsim({"run", "--module", given(), "--data", "data", "--quiet", "s.session"});
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
  EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModulePath,
    ::testing::Values(PathCase{"bare_name", moduleName(), 0, ""},
                      PathCase{"dot_slash", "./" + moduleName(), 0, ""},
                      PathCase{"dot_dot", "../" + moduleName(), 0, ""},
                      PathCase{"absolute", "@/" + moduleName(), 0, ""},
                      PathCase{"folder", "inner", 2, "s.session:1: cannot load module "},
                      PathCase{"missing", "Nowhere.so", 2, "s.session:1: cannot load module "},
                      PathCase{"a_system_library_by_its_name", SystemLibrary, 2,
                               "s.session:1: cannot load module "}),
    [](const auto &test) { return std::string(test.param.name); });

using ScriptPath = PathsFromTheCurrentFolder;

TEST_P(ScriptPath, IsAReadableFileFromTheCurrentFolder) {
  const FromAFolder here(work());
  const auto outcome =
      hostsim({"run", "--module", VELORIM_MODULE_PATH, "--data", "data", "--quiet", given()});
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
  EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
  // A script that cannot be read stops the run before anything of it starts.
  EXPECT_EQ(std::filesystem::exists(work() / "data" / "console.log"), GetParam().status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptPath,
    ::testing::Values(
        PathCase{"bare_name", "s.session", 0, ""}, PathCase{"dot_slash", "./s.session", 0, ""},
        PathCase{"dot_dot", "../up.session", 0, ""}, PathCase{"absolute", "@/up.session", 0, ""},
        PathCase{"folder", "inner", 2, "hostsim: the session script inner is a folder, not a file"},
        PathCase{"missing", "gone.session", 2,
                 "hostsim: cannot read the session script gone.session"}),
    [](const auto &test) { return std::string(test.param.name); });

#ifdef HOSTSIM_TESTS_HAVE_VALIDATE
TEST_F(HostsimTest, ValidateDefaultsToTheModuleBesideTheExecutableAsRunDoes) {
  const auto beside = folder() / "installed" / moduleName();
  std::filesystem::create_directories(beside.parent_path());
  std::filesystem::copy_file(VELORIM_MODULE_PATH, beside);
  const auto outcome =
      hostsimBeside(beside, {"validate", "--only", "export-record", "--seed", "1", "--in-process"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.rfind("validating " + beside.string() + " with seed 1", 0), 0U)
      << outcome.out;

  // A module the user names still wins.
  const auto named = hostsimBeside(beside, {"validate", "--module", VELORIM_MODULE_PATH, "--only",
                                            "export-record", "--seed", "1", "--in-process"});
  EXPECT_EQ(
      named.out.rfind("validating " + std::filesystem::absolute(VELORIM_MODULE_PATH).string(), 0),
      0U)
      << named.out;
}
#endif

struct SnapshotCase {
  const char *name;
  std::string file;
  // Where the PNG lands inside the data folder; empty when the line is refused.
  const char *lands;
  const char *message;
};

class SnapshotPath : public HostsimTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotPath, StaysInsideTheDataFolderOrIsRefusedBeforeAnythingRuns) {
  const SnapshotCase &c = GetParam();
  std::string file = c.file;
  if (!file.empty() && file[0] == '@') {
    file = (folder() / file.substr(2)).string();
  }
  const bool refused = *c.lands == '\0';
  if (!refused && !hostsim::cli::snapshotsAvailable()) {
    GTEST_SKIP() << hostsim::cli::NoSnapshotsMessage;
  }
  const auto outcome = runScript("load\ncanvas 64x36\nsnapshot " + file + "\n");
  if (refused) {
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("test.session:3: snapshot "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(data() / "console.log"));
  } else {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(data() / c.lands)) << c.lands;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotPath,
    ::testing::Values(
        SnapshotCase{"bare_name", "a.png", "a.png", ""},
        SnapshotCase{"dot_slash", "./b.png", "b.png", ""},
        SnapshotCase{"in_a_sub_folder", "sub/c.png", "sub/c.png", ""},
        SnapshotCase{"back_up_but_still_inside", "sub/../d.png", "d.png", ""},
        SnapshotCase{"dot_dot", "../x.png", "",
                     "snapshot FILE \"../x.png\" leads out of the data folder"},
        SnapshotCase{"dot_dot_further_in", "sub/../../x.png", "",
                     "snapshot FILE \"sub/../../x.png\" leads out of the data folder"},
        SnapshotCase{"absolute", "@/x.png", "",
                     "is an absolute path; give one relative to the data folder"},
        SnapshotCase{"folder", "sub/", "", "snapshot FILE \"sub/\" names a folder, not a file"},
        SnapshotCase{"the_data_folder_itself", ".", "",
                     "snapshot FILE \".\" names a folder, not a file"},
        SnapshotCase{"empty", "\"\"", "", "snapshot needs a FILE inside the data folder"}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
