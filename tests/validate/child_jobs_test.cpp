// The validator's child processes, on every platform: a job crosses to the child as bytes and
// comes back as lines, a child that crashes, hangs, is killed or is asked to close is told apart,
// and a job's words arrive as they were sent.
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "NullStore.h"
#include "hostsim/platform/ChildProcess.h"
#include "hostsim/validator/CheckMessages.h"
#include "hostsim/validator/ChildJob.h"
#include "hostsim/validator/ChildRun.h"
#include "support/Sanitizers.h"
#include "support/TestDirectory.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using hostsim::validate::ChildJob;
using hostsim::validate::ChildJobRegistration;
using hostsim::validate::ChildResult;
using hostsim::validate::ReportSteps;
using hostsim::validate::SendLine;
using hostsim::validate::StreamingChild;
using hostsim::validate::TimeLimit;
namespace platform = hostsim::platform;

// The words it was given, each on a line of its own after its length, and two steps reported.
std::string echoWords(const std::vector<std::string> &words, const ReportSteps &report) {
  report(1);
  report(2);
  std::string answer;
  for (const std::string &word : words) {
    answer += std::to_string(word.size()) + " " + word + "\n";
  }
  return answer;
}

std::string crash(const std::vector<std::string> & /*words*/, const ReportSteps & /*report*/) {
  validate_test::storeThroughNull();
  return "still here";
}

std::string hang(const std::vector<std::string> & /*words*/, const ReportSteps & /*report*/) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

// "ready", then a line every few milliseconds until asked to close, then "closed".
void talkUntilAskedToClose(const std::vector<std::string> & /*words*/, const SendLine &send) {
  platform::watchCloseRequests();
  send("ready");
  for (int line = 0; !platform::closeRequested(); ++line) {
    send("line " + std::to_string(line));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  send("closed");
}

const ChildJobRegistration echoJob("test-echo", &echoWords);
const ChildJobRegistration crashJob("test-crash", &crash);
const ChildJobRegistration hangJob("test-hang", &hang);
const ChildJobRegistration talkJob("test-talk", &talkUntilAskedToClose);

TEST(ChildJobs, CrossAsBytesWithEveryWordIntact) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"a:b", "12:", ":", "0:"},
      {"two\nlines", std::string("a\0b", 3), "C:\\Program Files\\hostsim\\Velorim.dll"},
      {std::string(100000, 'x')},
  };
  for (const auto &words : cases) {
    const ChildJob job{"some-job", words};
    const auto decoded = hostsim::validate::decodeJob(hostsim::validate::encodeJob(job));
    ASSERT_TRUE(decoded.has_value()) << hostsim::validate::encodeJob(job);
    EXPECT_EQ(decoded->name, "some-job");
    EXPECT_EQ(decoded->arguments, words);
  }
}

TEST(ChildJobs, BytesThatAreNoWholeJobAreRefused) {
  for (const char *bytes : {"", "3:ab", "x:abc", "5", "3:abc4", "-1:a", "9999999999999:a"}) {
    EXPECT_FALSE(hostsim::validate::decodeJob(bytes).has_value()) << bytes;
  }
}

TEST(AnswerReader, CountsStepsAndTellsAWholeAnswerFromOneCutShort) {
  hostsim::validate::AnswerReader reader;
  std::vector<std::int64_t> steps;
  auto onStep = [&](std::int64_t done) { steps.push_back(done); };
  reader.take("step 1\nstep 2", onStep);
  reader.take("0\nnot a step\nstep x\nanswer 11\nhello", onStep);
  EXPECT_EQ(steps, (std::vector<std::int64_t>{1, 20}));
  EXPECT_FALSE(reader.answer().has_value()) << "6 of 11 bytes";
  reader.take("\nworld", onStep);
  EXPECT_EQ(reader.answer(), "hello\nworld");
  reader.take("!", onStep);
  EXPECT_FALSE(reader.answer().has_value()) << "more than the length given";
  EXPECT_EQ(steps.size(), 2U) << "an answer's lines are no steps";
}

// A check's job and answer cross as JSON with every field intact, whatever the text holds.
TEST(CheckMessages, AJobAndAnAnswerComeBackAsTheyWereSent) {
  hostsim::validate::CheckJob job;
  job.profile = "Velorim";
  job.name = "first-three-seconds";
  job.options.module = "C:\\Program Files\\hostsim\\a \"quoted\" name.dll";
  job.options.seed = UINT64_MAX;
  job.options.cycles = 7;
  job.options.events = 1000000000;
  job.options.crashRuns = 3;
  job.options.cycleGrowthBound = 0;
  job.options.baseline = "base\nline.so";
  std::string why;
  const auto read = hostsim::validate::decodeCheckJob(hostsim::validate::encodeCheckJob(job), why);
  ASSERT_TRUE(read.has_value()) << why;
  EXPECT_EQ(read->profile, job.profile);
  EXPECT_EQ(read->name, job.name);
  EXPECT_EQ(read->options.module, job.options.module);
  EXPECT_EQ(read->options.seed, job.options.seed);
  EXPECT_EQ(read->options.cycles, job.options.cycles);
  EXPECT_EQ(read->options.events, job.options.events);
  EXPECT_EQ(read->options.crashRuns, job.options.crashRuns);
  EXPECT_EQ(read->options.cycleGrowthBound, job.options.cycleGrowthBound);
  EXPECT_EQ(read->options.baseline, job.options.baseline);

  const hostsim::validate::CheckAnswer answer{
      false, "two\nlines, a \"quote\" and a tab\t", {{"bytes kept", INT64_MAX}, {"cycles", -1}}};
  const auto back =
      hostsim::validate::decodeCheckAnswer(hostsim::validate::encodeCheckAnswer(answer), why);
  ASSERT_TRUE(back.has_value()) << why;
  EXPECT_EQ(back->passed, answer.passed);
  EXPECT_EQ(back->detail, answer.detail);
  EXPECT_EQ(back->figures, answer.figures);
}

// An answer cut short or of another shape is refused with a reason, never half read.
TEST(CheckMessages, AnAnswerThatIsNoAnswerIsRefusedWithItsReason) {
  const std::string whole = hostsim::validate::encodeCheckAnswer({true, "fine", {{"n", 1}}});
  for (const std::string &text :
       {whole.substr(0, whole.size() - 3), std::string("PASS\nfine\nfigure n 1\n"),
        std::string(R"({"passed": "yes", "detail": "", "figures": []})"),
        std::string(R"({"passed": true, "figures": []})"),
        std::string(R"({"passed": true, "detail": "", "figures": [["n", "one"]]})"),
        std::string()}) {
    std::string why;
    EXPECT_FALSE(hostsim::validate::decodeCheckAnswer(text, why).has_value()) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

#ifndef _WIN32
// A path that is no UTF-8 cannot cross as JSON: the parent is told so, before any child starts.
// (A Windows path is wide characters, which always convert.)
TEST(CheckMessages, AJobWhosePathIsNoUtf8TextIsRefusedByTheParent) {
  hostsim::validate::CheckJob job;
  job.options.module = std::string("caf\xe9.so");
  EXPECT_THROW((void)hostsim::validate::encodeCheckJob(job), std::invalid_argument);
}
#endif

class ChildProcess : public testing::Test {
protected:
  void SetUp() override {
    if (!hostsim::validate::childProcessesAvailable()) {
      GTEST_SKIP() << "no child processes in this program";
    }
  }
};

TEST_F(ChildProcess, AnswersWithTheWordsItWasGivenAndItsStepsMoveTheLimit) {
  TimeLimit limit = TimeLimit::scaled(2);
  const ChildResult result =
      hostsim::validate::runInChild({"test-echo", {"C:\\a b\\c.dll", "", "x\ny"}}, limit);
  ASSERT_EQ(result.kind, ChildResult::Kind::Answered) << result.answer;
  EXPECT_EQ(result.answer, "12 C:\\a b\\c.dll\n0 \n3 x\ny\n");
  // Both steps done: nothing is left, so the limit is the floor.
  EXPECT_EQ(limit.limit(), TimeLimit::Floor);
}

TEST_F(ChildProcess, ThatCrashesIsToldFromOneThatHangsOrIsUnknown) {
  TimeLimit crashLimit = TimeLimit::fixed(std::chrono::seconds(30));
  const ChildResult crashed = hostsim::validate::runInChild({"test-crash", {}}, crashLimit);
  if constexpr (velorim::testing::AddressSanitized) {
    // AddressSanitizer reports the fault itself and exits with status 1.
    EXPECT_EQ(crashed.kind, ChildResult::Kind::Silent);
  } else {
    ASSERT_EQ(crashed.kind, ChildResult::Kind::Crashed);
#ifdef _WIN32
    EXPECT_EQ(platform::signalName(crashed.signal), "exception 0xC0000005 (access violation)");
#else
    EXPECT_EQ(platform::signalName(crashed.signal).rfind("signal 11 (", 0), 0U)
        << platform::signalName(crashed.signal);
#endif
  }

  TimeLimit hangLimit = TimeLimit::fixed(std::chrono::seconds(1));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(hostsim::validate::runInChild({"test-hang", {}}, hangLimit).kind,
            ChildResult::Kind::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  TimeLimit unknownLimit = TimeLimit::fixed(std::chrono::seconds(5));
  const ChildResult unknown = hostsim::validate::runInChild({"no-such-job", {}}, unknownLimit);
  EXPECT_EQ(unknown.kind, ChildResult::Kind::Unavailable);
  EXPECT_EQ(unknown.answer, "no child job is named no-such-job");
}

TEST_F(ChildProcess, AskedToCloseClosesByItselfAndSendsEveryLine) {
  StreamingChild child({"test-talk", {}});
  for (int wait = 0; wait < 2000 && child.lines().empty(); ++wait) {
    child.readFor(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(child.lines().empty());
  EXPECT_EQ(child.lines().front(), "ready");
  child.readFor(std::chrono::milliseconds(100));
  const StreamingChild::Ending ending = child.interrupt(std::chrono::seconds(10));
  EXPECT_TRUE(ending.exited) << platform::signalName(ending.signal);
  EXPECT_EQ(ending.status, 0);
  EXPECT_EQ(child.lines().back(), "closed");
  // Every line in order, none lost at the end.
  for (std::size_t i = 1; i + 1 < child.lines().size(); ++i) {
    EXPECT_EQ(child.lines()[i], "line " + std::to_string(i - 1));
  }
}

TEST_F(ChildProcess, KilledHardEndsAtOnceKeepingWhatItSentBefore) {
  StreamingChild child({"test-talk", {}});
  child.readFor(std::chrono::milliseconds(300));
  const int signal = child.killHard();
  EXPECT_TRUE(platform::isHardKill(signal)) << platform::signalName(signal);
  ASSERT_FALSE(child.lines().empty());
  EXPECT_EQ(child.lines().front(), "ready");
  EXPECT_NE(child.lines().back(), "closed");
}

// The battery's own check job, given a job that names no check or that is no job, answers with
// the reason, which the parent can read.
TEST_F(ChildProcess, ACheckJobThatCannotRunAnswersWhy) {
  hostsim::validate::CheckJob job;
  job.name = "no-such-check";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{hostsim::validate::encodeCheckJob(job)}, "no check is named no-such-check"},
      {{"{\"check\": 1}"}, "the check's job cannot be read: "},
      {{"a", "b"}, "the check's job has 2 words, not 1"},
  };
  for (const auto &[words, detail] : cases) {
    TimeLimit limit = TimeLimit::fixed(std::chrono::seconds(30));
    const ChildResult result = hostsim::validate::runInChild({"check", words}, limit);
    ASSERT_EQ(result.kind, ChildResult::Kind::Answered) << result.answer;
    std::string why;
    const auto answer = hostsim::validate::decodeCheckAnswer(result.answer, why);
    ASSERT_TRUE(answer.has_value()) << why << ": " << result.answer;
    EXPECT_FALSE(answer->passed);
    EXPECT_EQ(answer->detail.rfind(detail, 0), 0U) << answer->detail;
  }
}

#ifdef _WIN32
// A child started again from this program holds only the handles meant for it: one that kept a
// file the parent has open would keep it locked for as long as the child runs.
TEST_F(ChildProcess, HoldsNoFileItsParentHasOpen) {
  const velorim::testing::TestDirectory folder;
  const std::filesystem::path file = folder.file("held.txt");
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto openAlone = [&](SECURITY_ATTRIBUTES *attributes, DWORD disposition) {
    return CreateFileW(file.c_str(), GENERIC_WRITE, 0, attributes, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE open = openAlone(&inheritable, CREATE_ALWAYS);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  StreamingChild child({"test-talk", {}});
  child.readFor(std::chrono::milliseconds(200));
  ASSERT_FALSE(child.lines().empty()) << "the child did not start";
  CloseHandle(open);
  HANDLE again = openAlone(nullptr, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the child holds the file: error " << GetLastError();
  if (again != INVALID_HANDLE_VALUE) {
    CloseHandle(again);
  }
  child.killHard();
}
#endif

} // namespace
