// The check job and its answer in JSON, read back strictly: a key missing or of the wrong type is
// a reason, never a guess.
#include "hostsim/validator/CheckMessages.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace hostsim::validate {

namespace {

using Json = nlohmann::ordered_json;

// The text of `value`, however its strings are made.
std::string textOf(const Json &value, nlohmann::json::error_handler_t badBytes) {
  // An indent of -1 keeps the whole text on one line. `badBytes` matters only for a string that is
  // not UTF-8: strict makes dump throw, replace puts U+FFFD in its place.
  return value.dump(-1, ' ', false, badBytes);
}

// A path as UTF-8 and back: on Windows its wide name converted, elsewhere its bytes as they are.
std::string utf8Of(const std::filesystem::path &path) {
  const std::u8string text = path.u8string();
  // u8string holds char8_t, a type of its own in C++20, so the bytes are copied one by one into a
  // plain string.
  return {text.begin(), text.end()};
}

std::filesystem::path pathOfUtf8(const std::string &text) {
  // The char8_t string tells path that the text is UTF-8; built from a plain string, Windows would
  // read it in its narrow code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

// The keys must stay the same as those decodeCheckJob reads, since it refuses a job that lacks
// one. Throws std::invalid_argument when a string is not UTF-8.
std::string encodeCheckJob(const CheckJob &job) {
  const Options &options = job.options;
  const Json text = {{"profile", job.profile},
                     {"check", job.name},
                     {"module", utf8Of(options.module)},
                     {"seed", options.seed},
                     {"cycles", options.cycles},
                     {"events", options.events},
                     {"crash_runs", options.crashRuns},
                     {"cycle_growth_bound", options.cycleGrowthBound},
                     {"baseline", utf8Of(options.baseline)}};
  try {
    // Strict, because a path with replaced bytes would name another file.
    return textOf(text, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception &error) {
    throw std::invalid_argument(std::string("a path of the check's options is no UTF-8 text (") +
                                error.what() + ")");
  }
}

// `why` is set only when nothing is returned. Broken JSON, a key that `at` does not find and a
// value that `get` cannot convert all throw kinds of nlohmann's exception, so one handler turns
// each into a reason. Keys beyond these are ignored.
std::optional<CheckJob> decodeCheckJob(std::string_view text, std::string &why) {
  try {
    const Json read = Json::parse(text);
    CheckJob job;
    job.profile = read.at("profile").get<std::string>();
    job.name = read.at("check").get<std::string>();
    job.options.module = pathOfUtf8(read.at("module").get<std::string>());
    job.options.seed = read.at("seed").get<std::uint64_t>();
    job.options.cycles = read.at("cycles").get<std::int64_t>();
    job.options.events = read.at("events").get<std::int64_t>();
    job.options.crashRuns = read.at("crash_runs").get<std::int64_t>();
    job.options.cycleGrowthBound = read.at("cycle_growth_bound").get<std::int64_t>();
    job.options.baseline = pathOfUtf8(read.at("baseline").get<std::string>());
    return job;
  } catch (const nlohmann::json::exception &error) {
    why = error.what();
    return std::nullopt;
  }
}

std::string encodeCheckAnswer(const CheckAnswer &answer) {
  // The figures become an array of pairs, such as [["writes_seen",12]], not an object, so their
  // order and any repeated name survive.
  const Json text = {
      {"passed", answer.passed}, {"detail", answer.detail}, {"figures", answer.figures}};
  // Bad bytes in the detail are replaced rather than thrown on, so the verdict still gets through;
  // the reader then sees U+FFFD where they stood.
  return textOf(text, nlohmann::json::error_handler_t::replace);
}

std::optional<CheckAnswer> decodeCheckAnswer(std::string_view text, std::string &why) {
  try {
    const Json read = Json::parse(text);
    CheckAnswer answer;
    answer.passed = read.at("passed").get<bool>();
    answer.detail = read.at("detail").get<std::string>();
    answer.figures = read.at("figures").get<std::vector<std::pair<std::string, std::int64_t>>>();
    return answer;
  } catch (const nlohmann::json::exception &error) {
    why = error.what();
    return std::nullopt;
  }
}

} // namespace hostsim::validate
