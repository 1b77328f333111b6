// Paths as the user means them: a module or a script named from the current folder, whatever the
// name holds, and snapshots only inside the data folder.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Completion.h"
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
        SnapshotCase{"empty", "\"\"", "", "snapshot needs a FILE inside the data folder"},
        SnapshotCase{"nothing", "", "",
                     "snapshot needs a FILE: a .png path inside the data folder"},
        SnapshotCase{"upper_case_extension", "e.PNG", "e.PNG", ""},
        // The host's own files, and any other that is no PNG, are never a snapshot's.
        SnapshotCase{"config", "config.cfg", "",
                     "snapshot FILE \"config.cfg\" does not end in .png"},
        SnapshotCase{"console_log", "console.log", "",
                     "snapshot FILE \"console.log\" does not end in .png"},
        SnapshotCase{"lock", "hostsim.lock", "",
                     "snapshot FILE \"hostsim.lock\" does not end in .png"},
        SnapshotCase{"history", "console_history", "",
                     "snapshot FILE \"console_history\" does not end in .png"},
        SnapshotCase{"a_saves_temporary", "config.cfg.123.tmp", "",
                     "snapshot FILE \"config.cfg.123.tmp\" does not end in .png"},
        SnapshotCase{"a_png_folder", "shots.png/", "",
                     "snapshot FILE \"shots.png/\" names a folder, not a file"}),
    [](const auto &test) { return std::string(test.param.name); });

// Tab after "snapshot " offers only what snapshot takes: folders and PNG files of the data folder.
TEST_F(HostsimTest, CompletionAfterSnapshotOffersOnlyFoldersAndPngFiles) {
  std::filesystem::create_directories(data() / "shots");
  for (const char *file :
       {"config.cfg", "console.log", "console_history", "hostsim.lock", "config.cfg.77.tmp",
        "notes.txt", "cover.PNG", "shots/a.png", "shots/b.txt"}) {
    writeFile(std::string("data/") + file, "x");
  }
  const auto offered = [this](const char *typed) {
    return hostsim::cli::completeConsoleLine(typed, {}, {}, data());
  };
  EXPECT_EQ(offered("snapshot "), (std::vector<std::string>{"cover.PNG", "shots/"}));
  EXPECT_EQ(offered("snapshot co"), (std::vector<std::string>{"cover.PNG"}));
  EXPECT_EQ(offered("snapshot h"), std::vector<std::string>{});
  EXPECT_EQ(offered("snapshot shots/"), (std::vector<std::string>{"shots/a.png"}));
}

// A snapshot is judged by where its path leads on the disk, not by its text: a link inside the
// data folder that leads out of it, or to one of the host's files, is refused when the line runs,
// and nothing is written there.
TEST_F(HostsimTest, ASnapshotThroughALinkIsRefusedWhereTheLinkLeadsOutOrToTheHostsFiles) {
  if (!hostsim::cli::snapshotsAvailable()) {
    GTEST_SKIP() << hostsim::cli::NoSnapshotsMessage;
  }
  const std::filesystem::path outside = folder() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(data());
  std::error_code failure;
  std::filesystem::create_directory_symlink(outside, data() / "out", failure);
  if (failure) {
    GTEST_SKIP() << "cannot make a link here: " << failure.message();
  }
  const std::string config = "velorim_shots \"4\"\n";
  writeFile("data/config.cfg", config);
  std::filesystem::create_symlink("config.cfg", data() / "config.png");
  writeFile("data/notes.txt", "mine\n");
  std::filesystem::create_symlink("notes.txt", data() / "notes.png");

  struct Case {
    const char *file;
    const char *message;
  };
  const Case cases[] = {
      {"out/x.png", "snapshot FILE \"out/x.png\" leads out of the data folder (through a link)"},
      {"out/new/y.png", "snapshot FILE \"out/new/y.png\" leads out of the data folder"},
      {"config.png", "snapshot FILE \"config.png\" is the host's own config.cfg"},
      {"notes.png", "snapshot FILE \"notes.png\" leads through a link to "},
  };
  for (const Case &c : cases) {
    const auto outcome = runScript(std::string("load\nsnapshot ") + c.file + "\n");
    EXPECT_EQ(outcome.status, 2) << c.file;
    EXPECT_NE(outcome.err.find(":2: " + std::string(c.message)), std::string::npos)
        << c.file << ": " << outcome.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_EQ(readFile(data() / "notes.txt"), "mine\n");
  // The module saved on its unload: what the link names is config.cfg still, and no PNG.
  EXPECT_NE(readFile(data() / "config.cfg").find("velorim_shots \"4\""), std::string::npos);
  EXPECT_EQ(readFile(data() / "config.cfg").rfind("\x89PNG", 0), std::string::npos);
  // A link that stays inside and leads to a PNG is as good as the file.
  std::filesystem::create_directories(data() / "shots");
  std::filesystem::create_directory_symlink("shots", data() / "latest");
  const auto linked = runScript("load\nsnapshot latest/z.png\n");
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(data() / "shots" / "z.png"));
}

} // namespace
