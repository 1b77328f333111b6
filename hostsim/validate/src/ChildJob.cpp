// The registry of child jobs, their encoding and the lines their children send.
#include "hostsim/validator/ChildJob.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>

namespace hostsim::validate {

namespace {

// A name stands in at most one of the two maps, because isFree looks in both before either is
// filled. std::less<> allows a lookup by string_view without making a string.
struct Bodies {
  std::map<std::string, AnsweringBody, std::less<>> answering;
  std::map<std::string, StreamingBody, std::less<>> streaming;
  // Names registered twice: no child may run either body.
  std::set<std::string, std::less<>> twice;
};

// Filled by static registrations before main, read after.
Bodies &bodies() {
  // Made at the first call, so a registration in another source file finds it ready whatever the
  // order of static initialisation.
  static Bodies registered;
  return registered;
}

// False, with the name kept as registered twice, when `name` is taken.
bool isFree(std::string_view name) {
  if (bodies().answering.count(name) != 0 || bodies().streaming.count(name) != 0) {
    // The first body stays in its map; lookUp refuses the name before it looks there.
    bodies().twice.emplace(name);
    return false;
  }
  return true;
}

// Gives nullptr for an unknown name, and throws for one registered twice.
template <typename Body>
Body lookUp(const std::map<std::string, Body, std::less<>> &registered, std::string_view name) {
  if (bodies().twice.count(name) != 0) {
    throw std::logic_error("two child jobs are named " + std::string(name));
  }
  const auto found = registered.find(name);
  return found == registered.end() ? nullptr : found->second;
}

// Written by answerFrame and looked for by AnswerReader, with the space as part of it.
constexpr std::string_view Answer = "answer ";

// Empty text is refused, and so are signs and blanks, which std::stoull would otherwise accept.
bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// An exception here would end the program before main, so a name already taken is only recorded
// and reported at lookup.
ChildJobRegistration::ChildJobRegistration(const char *name, AnsweringBody body) noexcept {
  if (isFree(name)) {
    bodies().answering.emplace(name, body);
  }
}

ChildJobRegistration::ChildJobRegistration(const char *name, StreamingBody body) noexcept {
  if (isFree(name)) {
    bodies().streaming.emplace(name, body);
  }
}

AnsweringBody answeringBody(std::string_view name) {
  return lookUp(bodies().answering, name);
}

StreamingBody streamingBody(std::string_view name) {
  return lookUp(bodies().streaming, name);
}

// Each word goes as its size in bytes, a colon and its bytes: the name "ab" with the argument
// "x:1" gives "2:ab3:x:1". Since the size says where a word ends, arguments may hold colons or
// newlines, or be empty ("0:").
std::string encodeJob(const ChildJob &job) {
  std::string bytes;
  auto word = [&bytes](std::string_view text) {
    bytes += std::to_string(text.size());
    bytes += ':';
    bytes += text;
  };
  word(job.name);
  for (const std::string &argument : job.arguments) {
    word(argument);
  }
  return bytes;
}

std::optional<ChildJob> decodeJob(std::string_view bytes) {
  std::vector<std::string> words;
  while (!bytes.empty()) {
    const auto colon = bytes.find(':');
    // No colon at all is npos, far beyond the twelve digits that are more than any argument
    // needs.
    if (colon > 12 || !allDigits(bytes.substr(0, colon))) {
      return std::nullopt;
    }
    const auto length = std::stoull(std::string(bytes.substr(0, colon)));
    // The colon lies inside `bytes`, so the subtraction cannot wrap; adding to `length` instead is
    // not needed.
    if (length > bytes.size() - colon - 1) {
      return std::nullopt;
    }
    words.emplace_back(bytes.substr(colon + 1, length));
    bytes.remove_prefix(colon + 1 + length);
  }
  // The first word is the name, so empty input is no job.
  if (words.empty()) {
    return std::nullopt;
  }
  ChildJob job;
  job.name = std::move(words.front());
  job.arguments.assign(std::make_move_iterator(words.begin() + 1),
                       std::make_move_iterator(words.end()));
  return job;
}

std::string stepLine(std::int64_t done) {
  return "step " + std::to_string(done) + "\n";
}

// "PASS" becomes "answer 4\nPASS". The size lets the reader tell a whole answer from a cut one,
// and the answer may hold newlines itself.
std::string answerFrame(std::string_view answer) {
  std::string frame(Answer);
  frame += std::to_string(answer.size());
  frame += '\n';
  frame += answer;
  return frame;
}

// Bytes may arrive cut anywhere: `unread_` marks the start of the first line not yet complete, so
// "step 1" followed by "2\n" reports step 12 once. Lines of no known form are skipped.
void AnswerReader::take(std::string_view bytes,
                        const std::function<void(std::int64_t done)> &onStep) {
  received_.append(bytes);
  for (auto newline = received_.find('\n', unread_); !answering_ && newline != std::string::npos;
       newline = received_.find('\n', unread_)) {
    const std::string_view line(received_.data() + unread_, newline - unread_);
    if (line.substr(0, Answer.size()) == Answer) {
      // `unread_` stays at the start of this line, where answer() looks for the size. No later
      // bytes are split into lines, so an answer containing "step 3" reports no step.
      answering_ = true;
      break;
    }
    unread_ = newline + 1;
    if (auto site = readCrashLine(line)) {
      crashSite_ = std::move(site);
      continue;
    }
    constexpr std::string_view Step = "step ";
    // Eighteen digits always fit an int64, so stoll cannot throw.
    if (line.substr(0, Step.size()) == Step && allDigits(line.substr(Step.size())) &&
        line.size() - Step.size() <= 18) {
      onStep(std::stoll(std::string(line.substr(Step.size()))));
    }
  }
}

std::optional<std::string> AnswerReader::answer() const {
  if (!answering_) {
    return std::nullopt;
  }
  const auto newline = received_.find('\n', unread_);
  if (newline == std::string::npos) {
    return std::nullopt;
  }
  const std::string_view length(received_.data() + unread_ + Answer.size(),
                                newline - unread_ - Answer.size());
  const std::string_view answer = std::string_view(received_).substr(newline + 1);
  // The size must match exactly: "answer 4\nPA" is refused as cut short, and so is an answer with
  // bytes after it.
  if (!allDigits(length) || length.size() > 18 ||
      std::stoull(std::string(length)) != answer.size()) {
    return std::nullopt;
  }
  return std::string(answer);
}

// True means the stream closed, not that an answer came; the caller asks the reader for that.
// False means the time ran out.
bool readAnswer(AnswerReader &reader, TimeLimit &limit, const ReadSome &read) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const auto sinceStart = [&] {
    return std::chrono::duration_cast<TimeLimit::Duration>(Clock::now() - started);
  };
  const auto onStep = [&](std::int64_t done) { limit.stepsDone(done, sinceStart()); };
  for (bool open = true; open;) {
    // Asked anew each round, so that steps reported during the last one can count.
    const auto left = limit.limit() - sinceStart();
    if (left.count() <= 0) {
      return false;
    }
    std::string received;
    open = read(received, std::min(left, TimeLimit::Duration(200)));
    // Taken even when `read` has just reported the end, as the last bytes may come with it.
    reader.take(received, onStep);
  }
  return true;
}

// Moves whole lines out and keeps the rest: "a\nb\nc" adds "a" and "b" and leaves "c" for the next
// call.
void takeLines(std::string &partial, std::vector<std::string> &lines) {
  std::size_t start = 0;
  for (std::size_t newline = partial.find('\n'); newline != std::string::npos;
       newline = partial.find('\n', start)) {
    lines.push_back(partial.substr(start, newline - start));
    start = newline + 1;
  }
  partial.erase(0, start);
}

// A throwing body still yields an answer, one that begins with FAIL, so the child can send it like
// any other.
std::string answerOf(AnsweringBody body, const std::vector<std::string> &arguments,
                     const ReportSteps &report) {
  try {
    return body(arguments, report);
  } catch (const std::exception &error) {
    return std::string("FAIL\nthrew: ") + error.what();
  } catch (...) {
    return "FAIL\nthrew something that is not a std::exception";
  }
}

} // namespace hostsim::validate
