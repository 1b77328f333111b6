// `hostsim validate`: the arguments, the battery's order, each check in a child process of its
// own (or in this one), the report lines and the JSON report.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "NameFilter.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"
#include "hostsim/Validate.h"
#include "hostsim/platform/ChildProcess.h"
#include "hostsim/validator/CheckMessages.h"
#include "hostsim/validator/ChildRun.h"
#include "hostsim/validator/Profile.h"

#ifndef HOSTSIM_VALIDATE_DEFAULT_MODULE
#define HOSTSIM_VALIDATE_DEFAULT_MODULE ""
#endif
#ifndef HOSTSIM_VERSION
#error "the build gives hostsim's version"
#endif
#ifndef HOSTSIM_VALIDATE_BASELINE_MODULE
#define HOSTSIM_VALIDATE_BASELINE_MODULE ""
#endif

namespace hostsim::validate {

namespace {

constexpr const char *Usage =
    "usage: hostsim validate [--module PATH] [--seed N] [--cycles N] [--events N] [--crash-runs "
    "N]\n"
    "                        [--in-process] [--timeout SECONDS] [--list]\n"
    "                        [--cycle-growth-bound BYTES] [--baseline PATH]\n"
    "                        [--only REGEX] [--json FILE]\n";

struct Arguments {
  Options options;
  bool list = false;
  std::optional<NameFilter> only;
  std::string onlyText;
  std::optional<std::filesystem::path> json;
  bool seedGiven = false;
  bool help = false;
  bool version = false;
};

struct Result {
  std::string name;
  bool passed = false;
  bool skipped = false;
  std::string detail;
  std::vector<std::pair<std::string, std::int64_t>> figures;
  double seconds = 0.0;
};

std::optional<std::uint64_t> wholeNumber(const std::string &text) {
  std::uint64_t value = 0;
  const auto *end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// The flags, which take no value: "--list=yes" is refused, not read as a yes.
constexpr std::array<std::string_view, 4> Flags = {"--help", "--version", "--in-process", "--list"};

// The value given to `option`, when it was given; empty when it was given none.
std::optional<std::string> valueOf(const CLI::Option *option) {
  if (option->count() == 0) {
    return std::nullopt;
  }
  return option->results().empty() ? std::string() : option->results().back();
}

// Empty, with the complaint on `err`, when the arguments cannot be used. CLI11 reads the words;
// each value is judged here, so that every complaint names its option and what it takes.
std::optional<Arguments> parse(const std::vector<std::string> &words, std::ostream &err) {
  Arguments arguments;
  arguments.options.module = HOSTSIM_VALIDATE_DEFAULT_MODULE;
  arguments.options.baseline = HOSTSIM_VALIDATE_BASELINE_MODULE;
  auto complain = [&](const std::string &message) {
    err << "hostsim validate: " << message << "\n" << Usage;
    return std::nullopt;
  };
  CLI::App app("hostsim validate");
  // A word starting with "/" is a path, on Windows too.
  app.allow_windows_style_options(false);
  // Unknown words are reported in the validator's own words, from what CLI11 leaves over.
  app.allow_extras();
  app.set_help_flag();
  app.add_flag("-h,--help", arguments.help)->disable_flag_override();
  app.add_flag("--version", arguments.version)->disable_flag_override();
  app.add_flag("--in-process", arguments.options.inProcess)->disable_flag_override();
  app.add_flag("--list", arguments.list)->disable_flag_override();
  // A value option given with no value reads as an empty value, refused below with its name;
  // given twice, the last one counts (the command line's defaults come first).
  auto valued = [&app](const char *name) {
    return app.add_option(name)->expected(0, 1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeLast);
  };
  CLI::Option *const module = valued("--module");
  CLI::Option *const seed = valued("--seed");
  CLI::Option *const cycles = valued("--cycles");
  CLI::Option *const events = valued("--events");
  CLI::Option *const crashRuns = valued("--crash-runs");
  CLI::Option *const timeout = valued("--timeout");
  CLI::Option *const growthBound = valued("--cycle-growth-bound");
  CLI::Option *const baseline = valued("--baseline");
  CLI::Option *const only = valued("--only");
  CLI::Option *const json = valued("--json");
  try {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError &error) {
    // What CLI11 refuses by itself is a flag given a value.
    for (const std::string &word : words) {
      const std::string name = word.substr(0, word.find('='));
      if (name.size() < word.size() &&
          std::find(Flags.begin(), Flags.end(), std::string_view(name)) != Flags.end()) {
        return complain(name + " takes no value");
      }
    }
    return complain(error.what());
  }
  for (const std::string &extra : app.remaining()) {
    if (extra != "--") {
      return complain("unknown argument '" + extra + "'");
    }
  }

  // Each path and pattern must be given; each number must be whole and in its range.
  const std::pair<const CLI::Option *, const char *> needed[] = {
      {module, "a path"},
      {baseline, "a path"},
      {only, "a regular expression"},
      {json, "a file name"},
  };
  for (const auto &[option, what] : needed) {
    if (const auto value = valueOf(option); value && value->empty()) {
      return complain(option->get_name() + " needs " + what);
    }
  }
  struct Number {
    const CLI::Option *option;
    std::uint64_t low;
    std::uint64_t high;
    const char *needs;
    std::uint64_t *into;
  };
  std::uint64_t seedValue = 0;
  std::uint64_t cyclesValue = 0;
  std::uint64_t eventsValue = 0;
  std::uint64_t crashRunsValue = 0;
  std::uint64_t timeoutValue = 0;
  std::uint64_t growthBoundValue = 0;
  const Number numbers[] = {
      {seed, 0, UINT64_MAX, "a whole number from 0 to 18446744073709551615", &seedValue},
      {cycles, 1, 100000000, "a whole number from 1 to 100000000", &cyclesValue},
      {events, 1, 1000000000, "a whole number from 1 to 1000000000", &eventsValue},
      {crashRuns, 1, 10000, "a whole number from 1 to 10000", &crashRunsValue},
      {timeout, 1, 86400, "a whole number of seconds from 1 to 86400", &timeoutValue},
      {growthBound, 0, 1U << 30U, "a whole number of bytes (0 for no bound)", &growthBoundValue},
  };
  for (const Number &number : numbers) {
    const auto text = valueOf(number.option);
    if (!text) {
      continue;
    }
    const auto parsed = wholeNumber(*text);
    if (!parsed || *parsed < number.low || *parsed > number.high) {
      return complain(number.option->get_name() + " needs " + number.needs);
    }
    *number.into = *parsed;
  }
  Options &options = arguments.options;
  if (const auto path = valueOf(module)) {
    options.module = *path;
  }
  if (const auto path = valueOf(baseline)) {
    options.baseline = *path;
  }
  if (seed->count() > 0) {
    options.seed = seedValue;
    arguments.seedGiven = true;
  }
  if (cycles->count() > 0) {
    options.cycles = static_cast<std::int64_t>(cyclesValue);
  }
  if (events->count() > 0) {
    options.events = static_cast<std::int64_t>(eventsValue);
  }
  if (crashRuns->count() > 0) {
    options.crashRuns = static_cast<std::int64_t>(crashRunsValue);
  }
  if (timeout->count() > 0) {
    options.timeout = std::chrono::seconds(timeoutValue);
  }
  if (growthBound->count() > 0) {
    options.cycleGrowthBound = static_cast<std::int64_t>(growthBoundValue);
  }
  if (const auto pattern = valueOf(only)) {
    std::string why;
    arguments.only = NameFilter::make(*pattern, why);
    if (!arguments.only) {
      return complain("--only " + *pattern + " is no regular expression: " + why);
    }
    arguments.onlyText = *pattern;
  }
  if (const auto file = valueOf(json)) {
    arguments.json = std::filesystem::path(*file);
  }
  return arguments;
}

// What the module broke of the host's contracts while a check ran, or nothing.
std::string breachesSince(const ContractBreaches &before) {
  const ContractBreaches since = Host::processContractBreaches() - before;
  std::string text;
  for (const Breach breach : hostsim::Breaches) {
    if (since[breach] > 0) {
      text += (text.empty() ? "" : ", ") + std::to_string(since[breach]) + " " +
              std::string(hostsim::breachCountName(breach)) + " (the last " +
              Host::processLastBreach(breach) + ")";
    }
  }
  return text.empty() ? text : "the module broke the host's contracts: " + text;
}

Result runHere(const Check &check, const Options &options, const ReportSteps &report = {}) {
  Result result{check.name, false, false, {}, {}, 0.0};
  CheckContext context(options, check.name);
  context.onProgress(report);
  const ContractBreaches before = Host::processContractBreaches();
  try {
    check.body(context);
    // Whatever else held, a breach the host let pass is a fault of the module.
    result.detail = breachesSince(before);
    result.passed = result.detail.empty();
  } catch (const CheckFailed &failure) {
    result.detail = failure.what();
  } catch (const ModuleError &error) {
    // The host's own words: a module that cannot be loaded, or an onLoad that threw.
    result.detail = context.where() + ": " + error.what();
  } catch (const std::exception &error) {
    // Copied here, before the module that may hold the exception's type goes.
    result.detail = context.where() + ": threw: " + error.what();
  } catch (...) {
    result.detail = context.where() + ": threw something that is not a std::exception";
  }
  releaseModulesKeptThroughExceptions();
  result.figures = context.figures;
  return result;
}

// A check as a child job: one word, the JSON text of its profile, name and the options it reads.
ChildJob checkJob(const Check &check, const Options &options) {
  return {"check", {encodeCheckJob({check.profile, check.name, options})}};
}

// The child's side: the same check, found by name, on the same options. Whatever goes wrong is
// an answer the parent can read.
std::string runCheckJob(const std::vector<std::string> &words, const ReportSteps &report) {
  CheckAnswer answer;
  std::string why;
  const std::optional<CheckJob> job =
      words.size() == 1 ? decodeCheckJob(words.front(), why) : std::nullopt;
  if (words.size() != 1) {
    answer.detail = "the check's job has " + std::to_string(words.size()) + " words, not 1";
  } else if (!job) {
    answer.detail = "the check's job cannot be read: " + why;
  } else {
    answer.detail = "no check is named " + job->name;
    for (const Check &check : batteryChecks(job->profile)) {
      if (check.name == job->name) {
        const Result result = runHere(check, job->options, report);
        answer = {result.passed, result.detail, result.figures};
        break;
      }
    }
  }
  return encodeCheckAnswer(answer);
}

const ChildJobRegistration checkJobBody("check", &runCheckJob);

// A word as a POSIX shell reads it back: quoted when it holds anything but plain characters.
std::string shellWord(const std::string &word) {
  if (!word.empty() &&
      word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                             "_-+=/.,:@%^") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// The command that runs `check` again as this run did, in a child process of its own as here,
// so that it crashes again where it crashed.
std::string reproducingCommand(const Check &check, const Options &options) {
  std::string command =
      "hostsim validate --module " + shellWord(options.module.string()) + " --only " +
      shellWord("^" + check.name + "$") + " --seed " + std::to_string(options.seed) + " --cycles " +
      std::to_string(options.cycles) + " --events " + std::to_string(options.events) +
      " --crash-runs " + std::to_string(options.crashRuns);
  if (!options.baseline.empty()) {
    command += " --baseline " + shellWord(options.baseline.string());
  }
  if (options.cycleGrowthBound != Options{}.cycleGrowthBound) {
    command += " --cycle-growth-bound " + std::to_string(options.cycleGrowthBound);
  }
  return command;
}

// " at seed N step S (what)" for a child that said where its check was, else "".
std::string crashSite(const ChildResult &child, const Options &options) {
  if (!child.crashSite) {
    return {};
  }
  return " at seed " + std::to_string(options.seed) + " step " +
         std::to_string(child.crashSite->first) + " (" + child.crashSite->second + ")";
}

Result runInChild(const Check &check, const Options &options) {
  TimeLimit limit = options.timeout ? TimeLimit::fixed(*options.timeout)
                                    : TimeLimit::scaled(check.steps ? check.steps(options) : 1);
  Result result{check.name, false, false, {}, {}, 0.0};
  ChildJob job;
  try {
    job = checkJob(check, options);
  } catch (const std::invalid_argument &error) {
    result.detail = std::string("could not run the check in a child process: ") + error.what();
    return result;
  }
  const ChildResult child = runInChild(job, limit);
  switch (child.kind) {
  case ChildResult::Kind::Answered: {
    std::string why;
    if (const auto answer = decodeCheckAnswer(child.answer, why)) {
      result.passed = answer->passed;
      result.detail = answer->detail;
      result.figures = answer->figures;
    } else {
      result.detail = "the child's answer cannot be read: " + why;
    }
    break;
  }
  case ChildResult::Kind::Crashed:
    result.detail = "crashed by " + platform::signalName(child.signal) + crashSite(child, options) +
                    "; again with: " + reproducingCommand(check, options);
    break;
  case ChildResult::Kind::TimedOut:
    result.detail = limit.noAnswer();
    break;
  case ChildResult::Kind::Silent:
    result.detail =
        "the child exited with status " + std::to_string(child.exitStatus) + " without an answer" +
        crashSite(child, options) +
        (child.crashSite ? "; again with: " + reproducingCommand(check, options) : std::string());
    break;
  case ChildResult::Kind::Unavailable:
    result.detail = "could not run the check in a child process: " + child.answer;
    break;
  }
  return result;
}

// `value` on one line, with a space after every colon and comma, for a report a person reads and
// grep finds a check in. Bytes that are no UTF-8 become U+FFFD.
std::string oneLine(const nlohmann::ordered_json &value) {
  std::string text;
  if (value.is_object()) {
    for (const auto &[key, item] : value.items()) {
      text += (text.empty() ? "{" : ", ") + oneLine(key) + ": " + oneLine(item);
    }
    return text.empty() ? "{}" : text + "}";
  }
  if (value.is_array()) {
    for (const auto &item : value) {
      text += (text.empty() ? "[" : ", ") + oneLine(item);
    }
    return text.empty() ? "[]" : text + "]";
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void writeJson(const std::filesystem::path &file, const Options &options,
               const std::vector<Result> &results, std::size_t passed, std::size_t failed,
               std::size_t skipped) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const Result &result : results) {
    nlohmann::ordered_json figures = nlohmann::ordered_json::object();
    for (const auto &[name, value] : result.figures) {
      figures[name] = value;
    }
    checks.push_back({{"name", result.name},
                      {"passed", result.passed},
                      {"skipped", result.skipped},
                      {"detail", result.detail},
                      {"seconds", result.seconds},
                      {"figures", figures}});
  }
  const nlohmann::ordered_json report = {{"module", options.module.string()},
                                         {"baseline", options.baseline.string()},
                                         {"seed", options.seed},
                                         {"cycles", options.cycles},
                                         {"events", options.events},
                                         {"crash_runs", options.crashRuns},
                                         {"in_process", options.inProcess},
                                         {"checks", checks},
                                         {"passed", passed},
                                         {"failed", failed},
                                         {"skipped", skipped}};
  // One line per top-level key and per check.
  std::string text;
  for (const auto &[key, value] : report.items()) {
    text += text.empty() ? "{\n  " : ",\n  ";
    text += oneLine(key) + ": ";
    if (key == "checks") {
      std::string lines;
      for (const auto &check : value) {
        lines += (lines.empty() ? "[\n    " : ",\n    ") + oneLine(check);
      }
      text += lines.empty() ? "[]" : lines + "\n  ]";
    } else {
      text += oneLine(value);
    }
  }
  std::ofstream(file, std::ios::trunc) << text << "\n}\n";
}

// The class name the record of `module` gives, or empty when it cannot be read.
std::string readRecordClassName(const std::filesystem::path &module) {
  try {
    const DynamicLibrary library(module);
    const auto *record = static_cast<const BakkesMod::Plugin::PluginExportRecord *>(
        library.symbol(BAKKESMOD_EXPORTS_SYMBOL));
    if (record == nullptr || record->pluginClassName == nullptr) {
      return {};
    }
    return record->pluginClassName;
  } catch (const std::exception &) {
    return {};
  }
}

std::string runRecordClassJob(const std::vector<std::string> &words,
                              const ReportSteps & /*report*/) {
  return words.size() == 1 ? readRecordClassName(words.front()) : std::string();
}

const ChildJobRegistration recordClassJobBody("record-class", &runRecordClassJob);

// The class name the module's record gives, read in a child where there are children, since
// loading runs the module's own start-up; empty when the record cannot be read.
std::string recordClassName(const Options &options) {
  if (options.inProcess) {
    return readRecordClassName(options.module);
  }
  TimeLimit limit = TimeLimit::fixed(std::chrono::seconds(30));
  const ChildResult child = runInChild({"record-class", {options.module.string()}}, limit);
  return child.kind == ChildResult::Kind::Answered ? child.answer : std::string();
}

} // namespace

int run(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
  auto parsed = parse(arguments, err);
  if (!parsed) {
    return 2;
  }
  Arguments &given = *parsed;
  if (given.help) {
    out << Usage;
    return 0;
  }
  if (given.version) {
    // The same lines as hostsim --version: the validator is hostsim's.
    out << "hostsim " << HOSTSIM_VERSION << "\n"
        << "plug-in interface version " << BAKKESMOD_PLUGIN_API_VERSION << "\n";
    return 0;
  }
  Options &options = given.options;

  if (given.list) {
    for (const Check &check : everyCheck()) {
      if (given.only && !given.only->picks(check.name)) {
        continue;
      }
      out << check.name << " ("
          << (check.profile.empty() ? std::string("host") : "profile " + check.profile)
          << "): " << check.description
          << (check.needsChildProcesses && !childProcessesAvailable()
                  ? " (not available on this platform)"
                  : "")
          << "\n";
    }
    return 0;
  }
  if (options.module.empty()) {
    err << "hostsim validate: no module given and none built in; use --module PATH\n";
    return 2;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(options.module, error)) {
    err << "hostsim validate: module " << options.module.string() << " is not a file\n";
    return 2;
  }
  options.module = std::filesystem::absolute(options.module, error);
  if (!options.baseline.empty()) {
    options.baseline = std::filesystem::absolute(options.baseline, error);
  }
  if (!given.seedGiven) {
    options.seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) %
        1000000007ULL;
  }
  if (!options.inProcess && !childProcessesAvailable()) {
    err << "hostsim validate: child processes are not available in this program; running every "
           "check in process\n";
    options.inProcess = true;
  }

  // The profile is the one named like the plug-in's class in the module's record.
  const std::string className = recordClassName(options);
  const std::vector<std::string> built = profileNames();
  const bool haveProfile = std::find(built.begin(), built.end(), className) != built.end();
  std::vector<Check> checks;
  for (Check &check : batteryChecks(haveProfile ? className : std::string())) {
    if (!given.only || given.only->picks(check.name)) {
      checks.push_back(std::move(check));
    }
  }
  if (checks.empty()) {
    err << "hostsim validate: no check matches --only " << given.onlyText << " (see --list)\n";
    return 2;
  }
  out << "validating " << options.module.string() << " with seed " << options.seed << " ("
      << options.cycles << " cycles, " << options.events << " events, " << options.crashRuns
      << " crash runs" << (options.inProcess ? ", in process" : "") << ")\n"
      << (haveProfile ? "host checks and the profile " + className
                      : "host checks only: no profile built in for the class \"" + className + "\"")
      << "\n"
      << std::flush;

  std::vector<Result> results;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  for (const Check &check : checks) {
    if (check.needsChildProcesses && !childProcessesAvailable()) {
      // Counted and named in the report itself, so a summary never reads as if it had run.
      ++skipped;
      out << "SKIP " << check.name << ": needs child processes, which this platform lacks\n";
      results.push_back({check.name, false, true, "needs child processes", {}, 0.0});
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    Result result = options.inProcess ? runHere(check, options) : runInChild(check, options);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result.passed) {
      ++passed;
      out << "PASS " << result.name << "\n";
    } else {
      ++failed;
      out << "FAIL " << result.name << ": " << result.detail << "\n";
    }
    out << std::flush;
    results.push_back(std::move(result));
  }
  out << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  if (given.json) {
    writeJson(*given.json, options, results, passed, failed, skipped);
    if (!std::ifstream(*given.json)) {
      err << "hostsim validate: cannot write " << given.json->string() << "\n";
      return 1;
    }
  }
  return failed == 0 ? 0 : 1;
}

} // namespace hostsim::validate
