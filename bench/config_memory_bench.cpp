// What a large config.cfg costs a real hostsim run: the peak resident memory against the file's
// size, and the wall time, of `hostsim run` loading Velorim over the file, scoring three goals
// (three saves) and unloading. The run is a child process, so that its peak is its own and not
// the benchmark's.
//
// Arguments: the file's line count and its kind of line (one of `Kinds`).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A kind of line, written in the file `count` times with the line's number in it.
struct Kind {
  const char *name;
  // The line before its number.
  std::string_view before;
  // The line after its number, its line break included.
  std::string_view after;
  // Lines in `before`, number and `after` together.
  int lines = 1;
};

constexpr std::array<Kind, 3> Kinds = {{
    // Variables no module registers, which every save must write again.
    {"unknown_variables", "a_setting_", " \"1\"\n"},
    // Comments and other lines the host cannot read, which every save keeps.
    {"unreadable_lines", "# note ", " kept\n"},
    // Both, one after the other.
    {"mixed", "b_setting_", " \"1\"\n# a comment about it\n", 2},
}};

// The script: three goals, each of which saves, and the unload's save.
constexpr std::string_view ThreeGoals = "load\n"
                                        "idle 3.1\n"
                                        "game on\n"
                                        "kph 87\nplay 0.3\ngoal\n"
                                        "kph 42\nplay 0.3\ngoal\n"
                                        "kph 87\nplay 0.3\ngoal\n"
                                        "unload\n";

// A folder of this process's own under TMPDIR, removed at the end.
class RunFolder {
public:
  RunFolder() {
    const char *const tmp = std::getenv("TMPDIR");
    path_ = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
            ("hostsim-config-bench-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_ / "data");
  }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;

  [[nodiscard]] const fs::path &path() const { return path_; }

private:
  fs::path path_;
};

std::uintmax_t writeConfig(const fs::path &file, const Kind &kind, std::int64_t lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string chunk;
  constexpr std::size_t Chunk = 1U << 20U;
  for (std::int64_t i = 0; i < lines / kind.lines; ++i) {
    chunk.append(kind.before);
    chunk.append(std::to_string(i));
    chunk.append(kind.after);
    if (chunk.size() >= Chunk) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
  out.close();
  return fs::file_size(file);
}

// Runs hostsim to its end; its exit status (-1 when it did not exit) and its peak resident bytes.
struct RunResult {
  int status = -1;
  std::int64_t peakBytes = 0;
};

RunResult runHostsim(const std::vector<std::string> &arguments, const fs::path &output) {
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string &word : arguments) {
    argv.push_back(const_cast<char *>(word.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Its reports (a line for each of millions of unreadable lines, cut short) go to a file.
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0) {
      ::dup2(file, 1);
      ::dup2(file, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  RunResult result;
  if (child < 0) {
    return result;
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) == child) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives kilobytes.
    result.peakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  }
  return result;
}

void bigConfig(benchmark::State &state) {
  const Kind &kind = Kinds.at(static_cast<std::size_t>(state.range(1)));
  state.SetLabel(kind.name);
  const RunFolder folder;
  const fs::path config = folder.path() / "data" / "config.cfg";
  const fs::path script = folder.path() / "goals.session";
  std::ofstream(script, std::ios::binary) << ThreeGoals;
  std::uintmax_t fileBytes = 0;
  RunResult last;
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    fileBytes = writeConfig(config, kind, state.range(0));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    last = runHostsim({HOSTSIM_PATH, "run", "--module", VELORIM_MODULE_PATH, "--data",
                       (folder.path() / "data").string(), "--quiet", script.string()},
                      folder.path() / "hostsim.out");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (last.status != 0) {
      state.SkipWithError(("hostsim run ended with status " + std::to_string(last.status)).c_str());
      return;
    }
  }
  constexpr double MiB = 1024.0 * 1024.0;
  state.counters["file_MiB"] = static_cast<double>(fileBytes) / MiB;
  state.counters["peak_rss_MiB"] = static_cast<double>(last.peakBytes) / MiB;
  state.counters["peak_per_file"] =
      static_cast<double>(last.peakBytes) / static_cast<double>(fileBytes);
}

BENCHMARK(bigConfig)
    ->ArgNames({"lines", "kind"})
    ->ArgsProduct({{10'000'000}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
