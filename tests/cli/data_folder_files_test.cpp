// The data folder on a hostile or unlucky file system, with real hostsim processes: links and
// special files where the host's files should be, a folder moved or removed under a running host,
// a lock file removed, two folders sharing one config.cfg, a umask that takes write permission
// away, and standard streams closed.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <vector>

#include "HostsimProcess.h"
#include "HostsimRun.h"
#include "hostsim/ConfigFile.h"

namespace {

using velorim::cli_testing::Hostsim;
using velorim::cli_testing::HostsimTest;
using velorim::cli_testing::readWhole;
using velorim::cli_testing::Spawn;
using velorim::cli_testing::waitFor;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char *Saved = "velorim_shots \"3\"\n";

std::string goals(int count) {
  std::string script = "load\ngame on\nkph 50\nidle 3.1\n";
  for (int goal = 0; goal < count; ++goal) {
    script += "tick\ngoal\n";
  }
  return script + "unload\n";
}

std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

class DataFolderFiles : public HostsimTest {
protected:
  // A host that plays `script` on `folder` (the test's data folder by default) and ends.
  Hostsim start(const std::string &name, std::string_view script, const Spawn &spawn = {},
                const fs::path &dataFolder = {}) const {
    const fs::path file = writeFile(name + ".session", script);
    return Hostsim({"run", "--data", (dataFolder.empty() ? data() : dataFolder).string(), "--quiet",
                    file.string()},
                   folder() / name, spawn);
  }

  // A console host holding `folder` until `finish` sends the rest of its input.
  class Holder {
  public:
    Holder(const DataFolderFiles &test, const fs::path &dataFolder) {
      int input[2];
      EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
      host_ = std::make_unique<Hostsim>(
          std::vector<std::string>{"console", "--data", dataFolder.string(), "--quiet"},
          test.folder() / "holder", Spawn{{}, -1, input[0], false});
      ::close(input[0]);
      input_ = input[1];
      ready_ = waitFor(dataFolder / "hostsim.lock", std::to_string(host_->pid()) + "\n", 60s);
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;
    ~Holder() {
      if (input_ >= 0) {
        ::close(input_);
      }
    }
    [[nodiscard]] bool ready() const { return ready_; }
    void send(const std::string &lines) const {
      EXPECT_EQ(::write(input_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    // Sends `lines`, ends its input and waits for its exit status.
    int finish(const std::string &lines) {
      send(lines);
      ::close(input_);
      input_ = -1;
      return host_->wait(120s);
    }
    [[nodiscard]] Hostsim &host() const { return *host_; }

  private:
    std::unique_ptr<Hostsim> host_;
    int input_ = -1;
    bool ready_ = false;
  };

  static int exitStatus(int waited) { return WIFEXITED(waited) ? WEXITSTATUS(waited) : -1; }

  // How the tests that take away root's pass through permission bits start hostsim: as nobody.
  static std::vector<std::string> asNobody() {
    return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  }

  // Why nobody cannot run hostsim on the data folder here, or empty when it can. A checkout or a
  // TMPDIR under a folder only its owner may enter (mktemp -d makes one) keeps nobody from the
  // build's libraries or from the data folder; that says nothing of hostsim, so the test skips.
  [[nodiscard]] std::string whyNobodyCannotRunHostsim() const {
    if (::geteuid() != 0) {
      return "running as a user already needs root to switch to another";
    }
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
      return "setpriv is not installed, so the run cannot switch to the user nobody";
    }
    std::vector<std::string> prefix = asNobody();
    // $0 is hostsim and $1 the data folder.
    prefix.insert(prefix.end(),
                  {"/bin/sh", "-c", "cd \"$1\" && test -w . && exec \"$0\" --version"});
    Hostsim probe({data().string()}, folder() / "nobody-probe", Spawn{prefix, -1, -1, false});
    if (exitStatus(probe.wait(60s)) == 0) {
      return {};
    }
    return "the user nobody cannot run " + std::string(HOSTSIM_PATH) + " on " + data().string() +
           " (a folder on the way is closed to other users): " + probe.err();
  }
};

// --- links and special files where the host's own files are -----------------------------------

struct LinkedFile {
  const char *name;
  const char *file;   // the host's file that is made a link
  bool hard;          // a hard link, else a symbolic one
  const char *reason; // what the refusal says
};

class ALinkToConfig : public DataFolderFiles, public ::testing::WithParamInterface<LinkedFile> {};

TEST_P(ALinkToConfig, IsRefusedAtTheStartAndConfigKeepsEveryLine) {
  const LinkedFile &param = GetParam();
  const fs::path config = writeFile("data/config.cfg", Saved);
  const fs::path link = data() / param.file;
  if (param.hard) {
    fs::create_hard_link(config, link);
  } else {
    fs::create_symlink("config.cfg", link);
  }
  Hostsim host = start("host", "load\nconsole velorim_shots 9\nunload\n");
  const int ended = host.wait(60s);
  EXPECT_EQ(exitStatus(ended), 2) << host.err();
  EXPECT_NE(host.err().find(param.reason), std::string::npos) << host.err();
  EXPECT_EQ(readWhole(config), Saved);
  EXPECT_EQ(fs::is_symlink(link), !param.hard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ALinkToConfig,
    ::testing::Values(LinkedFile{"lock_symlink", "hostsim.lock", false, "is a symbolic link"},
                      LinkedFile{"lock_hard_link", "hostsim.lock", true, "has 2 names"},
                      LinkedFile{"console_log_symlink", "console.log", false,
                                 "console.log, which is a link to"},
                      LinkedFile{"console_log_hard_link", "console.log", true,
                                 "console.log, which is a link to"}),
    [](const auto &test) { return std::string(test.param.name); });

struct SpecialConfig {
  const char *name;
  const char *kind;
  bool linked; // config.cfg is a symbolic link to the special file, else the file itself
};

class ASpecialConfig : public DataFolderFiles,
                       public ::testing::WithParamInterface<SpecialConfig> {};

TEST_P(ASpecialConfig, IsRefusedWithStatus2AtOnceAndLeftAsItIs) {
  const SpecialConfig &param = GetParam();
  fs::create_directories(data());
  const fs::path special = param.linked ? folder() / "special" : data() / "config.cfg";
  const std::string kind = param.kind;
  if (kind == "a FIFO") {
    ASSERT_EQ(::mkfifo(special.c_str(), 0644), 0);
  } else if (kind == "a device") {
    // The null device's numbers, made here: a save that replaced it harms only the test.
    if (::mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    }
  } else {
    fs::create_directories(special);
  }
  if (param.linked) {
    fs::create_symlink(special, data() / "config.cfg");
  }
  const auto before = fs::symlink_status(special).type();
  // A FIFO held open for writing would let a reader through: the host must not even try.
  Hostsim host = start("host", "load\nconsole velorim_shots 9\nconsole writeconfig\nunload\n");
  const int ended = host.wait(20s);
  ASSERT_NE(ended, -1) << "the host hangs on config.cfg";
  EXPECT_EQ(exitStatus(ended), 2) << host.err();
  EXPECT_NE(host.err().find("cannot read " + (data() / "config.cfg").string()), std::string::npos)
      << host.err();
  EXPECT_NE(host.err().find(kind + ", not a regular file"), std::string::npos) << host.err();
  EXPECT_EQ(fs::symlink_status(special).type(), before);
  EXPECT_EQ(fs::is_symlink(data() / "config.cfg"), param.linked);
  EXPECT_FALSE(fs::exists(data() / "console.log"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ASpecialConfig,
                         ::testing::Values(SpecialConfig{"fifo", "a FIFO", false},
                                           SpecialConfig{"link_to_a_fifo", "a FIFO", true},
                                           SpecialConfig{"link_to_a_device", "a device", true},
                                           SpecialConfig{"link_to_a_folder", "a directory", true}),
                         [](const auto &test) { return std::string(test.param.name); });

// --- the lock covers what a save touches ------------------------------------------------------

TEST_F(DataFolderFiles, AHostWhoseFolderIsMovedSavesIntoItAndANewHostOnThePathKeepsItsGoals) {
  constexpr int SecondGoals = 5;
  fs::create_directories(data());
  Holder first(*this, data());
  ASSERT_TRUE(first.ready()) << first.host().err();
  first.send("load\n");
  ASSERT_TRUE(waitFor(data() / "console.log", "Velorim Plugin Loaded!", 60s));
  const fs::path moved = folder() / "moved";
  fs::rename(data(), moved);

  Hostsim second = start("second", goals(SecondGoals));
  EXPECT_EQ(exitStatus(second.wait(120s)), 0) << second.err();
  EXPECT_EQ(hostsim::readConfigFile(data() / "config.cfg").values.at("velorim_shots"),
            std::to_string(SecondGoals));

  // The first saves where its folder went, never over the second's goals.
  EXPECT_EQ(exitStatus(first.finish("game on\nkph 60\ntick\ngoal\nunload\n")), 0)
      << first.host().err();
  EXPECT_EQ(hostsim::readConfigFile(data() / "config.cfg").values.at("velorim_shots"),
            std::to_string(SecondGoals));
  EXPECT_EQ(hostsim::readConfigFile(moved / "config.cfg").values.at("velorim_shots"), "1");
  EXPECT_EQ(occurrences(readWhole(data() / "console.log"), "Velorim Plugin Loaded!"), 1U);
}

TEST_F(DataFolderFiles, RemovingTheLockFileDoesNotFreeTheFolder) {
  fs::create_directories(data());
  Holder first(*this, data());
  ASSERT_TRUE(first.ready()) << first.host().err();
  fs::remove(data() / "hostsim.lock");

  Hostsim second = start("second", goals(1));
  EXPECT_EQ(exitStatus(second.wait(60s)), 2) << second.err();
  EXPECT_NE(second.err().find("is in use by another hostsim"), std::string::npos) << second.err();
  EXPECT_EQ(exitStatus(first.finish("load\nconsole velorim_shots 4\nunload\n")), 0)
      << first.host().err();
  EXPECT_EQ(hostsim::readConfigFile(data() / "config.cfg").values.at("velorim_shots"), "4");
}

struct SharedConfig {
  const char *name;
  // Where the second folder's config.cfg links, from the test's folder: the shared file, or the
  // first folder's own config.cfg.
  const char *target;
};

class TwoFoldersSharingAConfig : public DataFolderFiles,
                                 public ::testing::WithParamInterface<SharedConfig> {};

TEST_P(TwoFoldersSharingAConfig, CannotBothSaveIntoIt) {
  const fs::path shared = writeFile("shared/real.cfg", Saved);
  fs::create_directories(data());
  fs::create_symlink(shared, data() / "config.cfg");
  const fs::path other = folder() / "other";
  fs::create_directories(other);
  fs::create_symlink(folder() / GetParam().target, other / "config.cfg");

  Holder first(*this, data());
  ASSERT_TRUE(first.ready()) << first.host().err();
  Hostsim second = start("second", goals(1), {}, other);
  EXPECT_EQ(exitStatus(second.wait(60s)), 2) << second.err();
  EXPECT_NE(second.err().find("in a folder another hostsim holds"), std::string::npos)
      << second.err();
  EXPECT_EQ(exitStatus(first.finish("load\nconsole velorim_shots 4\nunload\n")), 0)
      << first.host().err();
  EXPECT_EQ(hostsim::readConfigFile(shared).values.at("velorim_shots"), "4");
  EXPECT_TRUE(fs::is_symlink(other / "config.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoFoldersSharingAConfig,
                         ::testing::Values(SharedConfig{"one_target", "shared/real.cfg"},
                                           SharedConfig{"a_link_to_the_others_link",
                                                        "data/config.cfg"}),
                         [](const auto &test) { return std::string(test.param.name); });

// --- a folder that goes away ------------------------------------------------------------------

TEST_F(DataFolderFiles, AFolderRemovedDuringTheRunIsReportedAndTheEndSaysConfigIsGone) {
  fs::create_directories(data());
  Holder host(*this, data());
  ASSERT_TRUE(host.ready()) << host.host().err();
  host.send("load\n");
  ASSERT_TRUE(waitFor(data() / "console.log", "Velorim Plugin Loaded!", 60s));
  fs::remove_all(data());
  const int ended = host.finish("console velorim_shots 4\nconsole writeconfig\nunload\n");
  EXPECT_EQ(exitStatus(ended), 2) << host.host().err();
  const std::string err = host.host().err();
  EXPECT_EQ(occurrences(err, "hostsim: cannot write " + (data() / "console.log").string()), 1U)
      << err;
  EXPECT_NE(err.find((data() / "config.cfg").string() + " is no longer on the disk"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("holds what was saved before"), std::string::npos) << err;
}

// --- modes --------------------------------------------------------------------------------------

class AUmask : public DataFolderFiles, public ::testing::WithParamInterface<const char *> {};

// Each of two runs under umask 0222 saves twice; the second run takes the folder the first one
// left. As root and as a user without root's pass through permission bits.
TEST_P(AUmask, ThatTakesWritePermissionAwayCostsNoSave) {
  std::vector<std::string> prefix;
  if (std::string(GetParam()) == "user") {
    fs::create_directories(data());
    fs::permissions(data(), fs::perms::all);
    if (const std::string why = whyNobodyCannotRunHostsim(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    prefix = asNobody();
  }
  prefix.insert(prefix.end(), {"/bin/sh", "-c", "umask 0222 && exec \"$0\" \"$@\""});
  for (int run = 1; run <= 2; ++run) {
    // Two saves, each checked on the disk: the second is the one a read-only file would refuse.
    std::string script = "load\n";
    for (const int shots : {run * 10 + 1, run * 10 + 2}) {
      const std::string value = std::to_string(shots);
      script += "console velorim_shots " + value;
      script += "\nconsole writeconfig\nexpect saved velorim_shots " + value;
      script += "\n";
    }
    Hostsim host = start("run" + std::to_string(run), script, Spawn{prefix, -1, -1, false});
    ASSERT_EQ(exitStatus(host.wait(60s)), 0) << "run " << run << ": " << host.err();
  }
  for (const char *file : {"config.cfg", "console.log", "hostsim.lock"}) {
    const fs::perms mode = fs::status(data() / file).permissions();
    EXPECT_EQ(mode & (fs::perms::owner_read | fs::perms::owner_write),
              fs::perms::owner_read | fs::perms::owner_write)
        << file;
    EXPECT_EQ(mode & (fs::perms::group_write | fs::perms::others_write), fs::perms::none) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Users, AUmask, ::testing::Values("root_or_the_caller", "user"),
                         [](const auto &test) { return std::string(test.param); });

TEST_F(DataFolderFiles, AReadOnlyLockLeftBehindDoesNotStopAUserThatCanTakeTheFolder) {
  writeFile("data/hostsim.lock", "");
  fs::permissions(data() / "hostsim.lock",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(data(), fs::perms::all);
  if (const std::string why = whyNobodyCannotRunHostsim(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(::chown((data() / "hostsim.lock").c_str(), 65534, 65534), 0);
  Hostsim host = start("host", "load\nconsole velorim_shots 5\nconsole writeconfig\n",
                       Spawn{asNobody(), -1, -1, false});
  EXPECT_EQ(exitStatus(host.wait(60s)), 0) << host.err();
  EXPECT_EQ(hostsim::readConfigFile(data() / "config.cfg").values.at("velorim_shots"), "5");
}

// --- signals during a blocking open -------------------------------------------------------------

// Whether `pid` waits in an open: the system call it is in, read twice a moment apart so that a
// passing open is not taken for a blocked one.
bool waitsInOpen(pid_t pid, std::chrono::milliseconds limit) {
  const fs::path calls = "/proc/" + std::to_string(pid) + "/syscall";
  const std::string open = std::to_string(SYS_openat) + " ";
  const auto until = std::chrono::steady_clock::now() + limit;
  int seen = 0;
  while (std::chrono::steady_clock::now() < until) {
    seen = readWhole(calls).rfind(open, 0) == 0 ? seen + 1 : 0;
    if (seen == 3) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(DataFolderFiles, ACloseRequestDuringABlockingOpenEndsWithItsStatus) {
  if (!fs::exists("/proc/self/syscall")) {
    GTEST_SKIP() << "this system does not show what system call a process is in";
  }
  // A trace file that is a FIFO nobody reads: its open waits for a reader.
  const fs::path trace = folder() / "trace.fifo";
  ASSERT_EQ(::mkfifo(trace.c_str(), 0644), 0);
  const fs::path script = writeFile("host.session", goals(1));
  Hostsim host(
      {"run", "--data", data().string(), "--quiet", "--trace", trace.string(), script.string()},
      folder() / "host", Spawn{});
  ASSERT_TRUE(waitsInOpen(host.pid(), 20s));
  host.signal(SIGINT);
  const int ended = host.wait(10s);
  ASSERT_TRUE(WIFEXITED(ended)) << ended;
  EXPECT_EQ(WEXITSTATUS(ended), 130) << host.err();
  EXPECT_NE(host.err().find("interrupted by SIGINT"), std::string::npos) << host.err();
}

// --- streams ------------------------------------------------------------------------------------

TEST_F(DataFolderFiles, WithStandardInputAndOutputClosedEachLogLineIsWrittenOnce) {
  Hostsim host = Hostsim(
      {"run", "--data", data().string(), writeFile("host.session", "load\nunload\n").string()},
      folder() / "host", Spawn{{}, -1, -1, true});
  EXPECT_EQ(exitStatus(host.wait(60s)), 0) << host.err();
  const std::string log = readWhole(data() / "console.log");
  EXPECT_EQ(occurrences(log, "Velorim Plugin Loaded!"), 1U) << log;
  EXPECT_EQ(occurrences(log, "Saved speeds, shotCounter, and tileCounts on unload."), 1U) << log;
  EXPECT_EQ(hostsim::readConfigFile(data() / "config.cfg").values.count("velorim_shots"), 1U);
}

} // namespace
