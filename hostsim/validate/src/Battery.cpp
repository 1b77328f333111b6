// `hostsim validate`: the arguments, the battery's order, each check in a child process of its
// own (or in this one), the report lines and the JSON report.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <utility>

#include "NameFilter.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"
#include "hostsim/Validate.h"
#include "hostsim/validator/Platform.h"
#include "hostsim/validator/Profile.h"

#ifndef HOSTSIM_VALIDATE_DEFAULT_MODULE
#define HOSTSIM_VALIDATE_DEFAULT_MODULE ""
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

// Empty, with the complaint on `err`, when the arguments cannot be used.
std::optional<Arguments> parse(const std::vector<std::string> &words, std::ostream &err) {
  Arguments arguments;
  arguments.options.module = HOSTSIM_VALIDATE_DEFAULT_MODULE;
  arguments.options.baseline = HOSTSIM_VALIDATE_BASELINE_MODULE;
  auto complain = [&](const std::string &message) {
    err << "hostsim validate: " << message << "\n" << Usage;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string &word = words[i];
    auto value = [&]() -> const std::string * {
      return i + 1 < words.size() ? &words[++i] : nullptr;
    };
    auto number = [&](std::uint64_t low, std::uint64_t high) -> std::optional<std::uint64_t> {
      const std::string *text = value();
      if (text == nullptr) {
        return std::nullopt;
      }
      const auto parsed = wholeNumber(*text);
      if (!parsed || *parsed < low || *parsed > high) {
        return std::nullopt;
      }
      return parsed;
    };
    if (word == "--module") {
      const std::string *path = value();
      if (path == nullptr) {
        return complain("--module needs a path");
      }
      arguments.options.module = *path;
    } else if (word == "--seed") {
      const auto seed = number(0, UINT64_MAX);
      if (!seed) {
        return complain("--seed needs a whole number from 0 to 18446744073709551615");
      }
      arguments.options.seed = *seed;
      arguments.seedGiven = true;
    } else if (word == "--cycles") {
      const auto cycles = number(1, 100000000);
      if (!cycles) {
        return complain("--cycles needs a whole number from 1 to 100000000");
      }
      arguments.options.cycles = static_cast<std::int64_t>(*cycles);
    } else if (word == "--events") {
      const auto events = number(1, 1000000000);
      if (!events) {
        return complain("--events needs a whole number from 1 to 1000000000");
      }
      arguments.options.events = static_cast<std::int64_t>(*events);
    } else if (word == "--crash-runs") {
      const auto runs = number(1, 10000);
      if (!runs) {
        return complain("--crash-runs needs a whole number from 1 to 10000");
      }
      arguments.options.crashRuns = static_cast<std::int64_t>(*runs);
    } else if (word == "--timeout") {
      const auto seconds = number(1, 86400);
      if (!seconds) {
        return complain("--timeout needs a whole number of seconds from 1 to 86400");
      }
      arguments.options.timeout = std::chrono::seconds(*seconds);
    } else if (word == "--cycle-growth-bound") {
      const auto bytes = number(0, 1 << 30);
      if (!bytes) {
        return complain("--cycle-growth-bound needs a whole number of bytes (0 for no bound)");
      }
      arguments.options.cycleGrowthBound = static_cast<std::int64_t>(*bytes);
    } else if (word == "--baseline") {
      const std::string *path = value();
      if (path == nullptr) {
        return complain("--baseline needs a path");
      }
      arguments.options.baseline = *path;
    } else if (word == "--in-process") {
      arguments.options.inProcess = true;
    } else if (word == "--list") {
      arguments.list = true;
    } else if (word == "--only") {
      const std::string *pattern = value();
      if (pattern == nullptr) {
        return complain("--only needs a regular expression");
      }
      std::string why;
      arguments.only = NameFilter::make(*pattern, why);
      if (!arguments.only) {
        return complain("--only " + *pattern + " is no regular expression: " + why);
      }
      arguments.onlyText = *pattern;
    } else if (word == "--json") {
      const std::string *file = value();
      if (file == nullptr) {
        return complain("--json needs a file name");
      }
      arguments.json = std::filesystem::path(*file);
    } else if (word == "--help" || word == "-h") {
      arguments.help = true;
    } else {
      return complain("unknown argument '" + word + "'");
    }
  }
  return arguments;
}

std::string jsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// The answer a check sends from its child: "PASS" or "FAIL", a line break, the detail, then one
// "figure NAME VALUE" line per figure.
std::string encodeAnswer(const Result &result) {
  std::string text = result.passed ? "PASS\n" : "FAIL\n";
  std::string detail = result.detail;
  for (char &c : detail) {
    if (c == '\n') {
      c = ' ';
    }
  }
  text += detail + "\n";
  for (const auto &[name, value] : result.figures) {
    text += "figure " + name + " " + std::to_string(value) + "\n";
  }
  return text;
}

// What the module broke of the host's contracts while a check ran, or nothing.
std::string breachesSince(const ContractBreaches &before) {
  const ContractBreaches now = Host::processContractBreaches();
  const std::pair<std::int64_t, const char *> counts[] = {
      {(now - before)[Breach::CanvasAfterItsFrame], "canvas uses after their frame"},
      {(now - before)[Breach::WrapperAfterItsHost], "wrapper uses after their host"},
      {(now - before)[Breach::TimeoutRearmedAtZero],
       "timeouts set again with no delay from their own run"},
  };
  std::string text;
  for (const auto &[count, what] : counts) {
    if (count > 0) {
      text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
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
  } catch (const std::exception &error) {
    result.detail = std::string("threw: ") + error.what();
  } catch (...) {
    result.detail = "threw something that is not a std::exception";
  }
  result.figures = context.figures;
  return result;
}

// A check as a child job: its profile and name, and the options it reads, as words.
ChildJob checkJob(const Check &check, const Options &options) {
  return {"check",
          {check.profile, check.name, options.module.string(), std::to_string(options.seed),
           std::to_string(options.cycles), std::to_string(options.events),
           std::to_string(options.crashRuns), std::to_string(options.cycleGrowthBound),
           options.baseline.string()}};
}

std::int64_t wholeWord(const std::string &word) {
  const auto value = wholeNumber(word);
  if (!value || *value > static_cast<std::uint64_t>(INT64_MAX)) {
    throw std::invalid_argument("the check's job has no whole number where one belongs: " + word);
  }
  return static_cast<std::int64_t>(*value);
}

// The child's side: the same check, found by name, on the same options.
std::string runCheckJob(const std::vector<std::string> &words, const ReportSteps &report) {
  if (words.size() != 9) {
    throw std::invalid_argument("the check's job has " + std::to_string(words.size()) +
                                " words, not 9");
  }
  Options options;
  options.module = words[2];
  options.seed = wholeNumber(words[3]).value_or(0);
  options.cycles = wholeWord(words[4]);
  options.events = wholeWord(words[5]);
  options.crashRuns = wholeWord(words[6]);
  options.cycleGrowthBound = wholeWord(words[7]);
  options.baseline = words[8];
  for (const Check &check : batteryChecks(words[0])) {
    if (check.name == words[1]) {
      return encodeAnswer(runHere(check, options, report));
    }
  }
  throw std::invalid_argument("no check is named " + words[1]);
}

const ChildJobRegistration checkJobBody("check", &runCheckJob);

Result runInChild(const Check &check, const Options &options) {
  TimeLimit limit = options.timeout ? TimeLimit::fixed(*options.timeout)
                                    : TimeLimit::scaled(check.steps ? check.steps(options) : 1);
  const platform::ChildResult child = platform::runInChild(checkJob(check, options), limit);
  Result result{check.name, false, false, {}, {}, 0.0};
  switch (child.kind) {
  case platform::ChildResult::Kind::Answered: {
    const std::string &answer = child.answer;
    const auto firstBreak = answer.find('\n');
    const std::string verdict = answer.substr(0, firstBreak);
    const auto secondBreak =
        firstBreak == std::string::npos ? std::string::npos : answer.find('\n', firstBreak + 1);
    if (firstBreak == std::string::npos || secondBreak == std::string::npos ||
        (verdict != "PASS" && verdict != "FAIL")) {
      result.detail = "the child's answer cannot be read";
      break;
    }
    result.passed = verdict == "PASS";
    result.detail = answer.substr(firstBreak + 1, secondBreak - firstBreak - 1);
    std::size_t at = secondBreak + 1;
    while (at < answer.size()) {
      const auto end = answer.find('\n', at);
      const std::string line = answer.substr(at, end - at);
      at = end == std::string::npos ? answer.size() : end + 1;
      char name[128] = {};
      long long value = 0;
      if (std::sscanf(line.c_str(), "figure %127s %lld", name, &value) == 2) {
        result.figures.emplace_back(name, value);
      }
    }
    break;
  }
  case platform::ChildResult::Kind::Crashed:
    result.detail = "crashed by " + platform::signalName(child.signal);
    break;
  case platform::ChildResult::Kind::TimedOut:
    result.detail = limit.noAnswer();
    break;
  case platform::ChildResult::Kind::Silent:
    result.detail =
        "the child exited with status " + std::to_string(child.exitStatus) + " without an answer";
    break;
  case platform::ChildResult::Kind::Unavailable:
    result.detail = "could not run the check in a child process: " + child.answer;
    break;
  }
  return result;
}

void writeJson(const std::filesystem::path &file, const Options &options,
               const std::vector<Result> &results, std::size_t passed, std::size_t failed,
               std::size_t skipped) {
  std::ofstream out(file, std::ios::trunc);
  out << "{\n  \"module\": " << jsonText(options.module.string())
      << ",\n  \"baseline\": " << jsonText(options.baseline.string())
      << ",\n  \"seed\": " << options.seed << ",\n  \"cycles\": " << options.cycles
      << ",\n  \"events\": " << options.events << ",\n  \"crash_runs\": " << options.crashRuns
      << ",\n  \"in_process\": " << (options.inProcess ? "true" : "false") << ",\n  \"checks\": [";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Result &result = results[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\"name\": " << jsonText(result.name)
        << ", \"passed\": " << (result.passed ? "true" : "false")
        << ", \"skipped\": " << (result.skipped ? "true" : "false")
        << ", \"detail\": " << jsonText(result.detail) << ", \"seconds\": " << result.seconds
        << ", \"figures\": {";
    for (std::size_t f = 0; f < result.figures.size(); ++f) {
      out << (f == 0 ? "" : ", ") << jsonText(result.figures[f].first) << ": "
          << result.figures[f].second;
    }
    out << "}}";
  }
  out << "\n  ],\n  \"passed\": " << passed << ",\n  \"failed\": " << failed
      << ",\n  \"skipped\": " << skipped << "\n}\n";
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
  const platform::ChildResult child =
      platform::runInChild({"record-class", {options.module.string()}}, limit);
  return child.kind == platform::ChildResult::Kind::Answered ? child.answer : std::string();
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
  Options &options = given.options;

  if (given.list) {
    for (const Check &check : everyCheck()) {
      if (given.only && !given.only->picks(check.name)) {
        continue;
      }
      out << check.name << " ("
          << (check.profile.empty() ? std::string("host") : "profile " + check.profile)
          << "): " << check.description
          << (check.needsChildProcesses && !platform::childProcessesAvailable()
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
  if (!options.inProcess && !platform::childProcessesAvailable()) {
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
    if (check.needsChildProcesses && !platform::childProcessesAvailable()) {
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
