// Child processes on Windows: this program started again with CreateProcess, pipes,
// TerminateProcess and an event for close requests.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hostsim/Validate.h"
#include "hostsim/platform/Process.h"
#include "hostsim/validator/Platform.h"

namespace hostsim::validate::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The argument that marks this program as started by the validator to run a child job.
constexpr std::string_view ChildMarker = "--hostsim-validate-child";

// What TerminateProcess gives a child the validator kills: the status a shell reports for a
// process killed by SIGKILL, so that the two platforms' reports read alike.
constexpr UINT HardKillStatus = 137;

// Set by `serveChildJob`: only a program whose main hands child jobs over may start itself again.
bool servesChildJobs = false;
// In a child: the event its parent sets to ask it to close, when it gave one.
HANDLE closeEvent = nullptr;

bool isCrash(DWORD status) {
  // An NTSTATUS of error severity: an exception nothing handled, or a fail-fast.
  return (status & 0xC0000000U) == 0xC0000000U;
}

class Handle {
public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  Handle(Handle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle &operator=(Handle &&other) noexcept {
    reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ~Handle() { reset(); }
  void reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }
  [[nodiscard]] HANDLE get() const { return handle_; }
  HANDLE *out() {
    reset();
    return &handle_;
  }

private:
  HANDLE handle_ = nullptr;
};

std::string systemMessage(const char *what) {
  return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

void writeAll(HANDLE to, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 20U));
    if (WriteFile(to, data.data(), chunk, &written, nullptr) == 0 || written == 0) {
      return;
    }
    data.remove_prefix(written);
  }
}

// Reads what comes within `timeout`; false once every writer has closed the pipe.
bool readSome(HANDLE from, std::string &into, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    DWORD available = 0;
    if (PeekNamedPipe(from, nullptr, 0, nullptr, &available, nullptr) == 0) {
      return false;
    }
    if (available > 0) {
      std::string buffer(available, '\0');
      DWORD got = 0;
      if (ReadFile(from, buffer.data(), available, &got, nullptr) == 0) {
        return false;
      }
      into.append(buffer, 0, got);
      return true;
    }
    if (Clock::now() >= deadline) {
      return true;
    }
    // Anonymous pipes have no wait with a deadline; a short sleep keeps the parent idle.
    Sleep(5);
  }
}

// One of this process's standard handles, as a copy the child may inherit.
Handle inheritableCopy(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  Handle copy;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), copy.out(), 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  }
  return copy;
}

// The list of the only handles a child inherits.
class AttributeList {
public:
  explicit AttributeList(std::vector<HANDLE> &handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (InitializeProcThreadAttributeList(list_, 1, 0, &size) == 0) {
      throw std::runtime_error(systemMessage("no attribute list for a child"));
    }
    if (UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  handles.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
      DeleteProcThreadAttributeList(list_);
      throw std::runtime_error(systemMessage("no list of the handles a child inherits"));
    }
  }
  AttributeList(const AttributeList &) = delete;
  AttributeList &operator=(const AttributeList &) = delete;
  ~AttributeList() { DeleteProcThreadAttributeList(list_); }
  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct StartedChild {
  Handle process;
  // What the child sends.
  Handle lines;
  // Set to ask the child to close; empty when it was not given one.
  Handle close;
};

// This program again, told to run `job`: the job goes down its standard input, its lines come
// back on a pipe of their own (the module's own output keeps the standard streams).
StartedChild startChild(const ChildJob &job, bool closable) {
  const std::wstring program = hostsim::platform::executableFile().wstring();
  if (program.empty()) {
    throw std::runtime_error(systemMessage("cannot name this program to start it again"));
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  StartedChild child;
  Handle linesEnd;
  Handle jobEnd;
  Handle jobWriter;
  if (CreatePipe(child.lines.out(), linesEnd.out(), &inherited, 0) == 0 ||
      CreatePipe(jobEnd.out(), jobWriter.out(), &inherited, 1U << 16U) == 0) {
    throw std::runtime_error(systemMessage("no pipe for a child"));
  }
  // The parent's ends stay out of the child.
  SetHandleInformation(child.lines.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(jobWriter.get(), HANDLE_FLAG_INHERIT, 0);
  if (closable) {
    child.close.reset(CreateEventW(&inherited, TRUE, FALSE, nullptr));
    if (child.close.get() == nullptr) {
      throw std::runtime_error(systemMessage("no event to ask a child to close"));
    }
  }
  std::wstring commandLine =
      L"\"" + program + L"\" " + std::wstring(ChildMarker.begin(), ChildMarker.end()) + L" " +
      std::to_wstring(reinterpret_cast<std::uintptr_t>(linesEnd.get())) + L" " +
      std::to_wstring(reinterpret_cast<std::uintptr_t>(child.close.get()));
  const Handle out = inheritableCopy(STD_OUTPUT_HANDLE);
  const Handle err = inheritableCopy(STD_ERROR_HANDLE);
  // Exactly these handles cross: files the C run-time opened are inheritable by default, and a
  // child holding one would keep it open (and locked against replacing) for as long as it runs.
  std::vector<HANDLE> crossing;
  for (HANDLE handle : {linesEnd.get(), jobEnd.get(), out.get(), err.get(), child.close.get()}) {
    if (handle != nullptr) {
      crossing.push_back(handle);
    }
  }
  const AttributeList attributes(crossing);
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = jobEnd.get();
  startup.StartupInfo.hStdOutput = out.get();
  startup.StartupInfo.hStdError = err.get();
  startup.lpAttributeList = attributes.get();
  PROCESS_INFORMATION started = {};
  // Whatever the parent has buffered would otherwise come after the child's own output.
  std::fflush(nullptr);
  // Starting a process can fail for a moment on a loaded machine (Wine has been seen to answer
  // ERROR_INTERNAL_ERROR once in a few hundred starts under a parallel test run): a failed start
  // is tried again before it fails the check.
  constexpr int Attempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       &started) != 0) {
      break;
    }
    if (attempt == Attempts) {
      throw std::runtime_error(systemMessage("no child process") + " after " +
                               std::to_string(Attempts) + " attempts");
    }
    Sleep(DWORD{50} << attempt);
  }
  CloseHandle(started.hThread);
  child.process.reset(started.hProcess);
  // The child holds its own copies now; the pipe ends only when the child's are closed.
  linesEnd.reset();
  jobEnd.reset();
  writeAll(jobWriter.get(), encodeJob(job));
  return child;
}

DWORD exitStatus(HANDLE process) {
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  return status;
}

bool hasEnded(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

void killAndWait(HANDLE process) {
  TerminateProcess(process, HardKillStatus);
  WaitForSingleObject(process, INFINITE);
}

// Ends the child as a fork's child ends: at once, so that nothing the module left behind (a
// thread, a library's detach code, a static destructor) can hold its exit up.
[[noreturn]] void leaveChild(UINT status) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), status);
  std::_Exit(static_cast<int>(status));
}

// In a child: an exception nothing handled ends the process at once with its code, as a signal
// ends a POSIX child, rather than leaving it to a debugger or an error box.
LONG WINAPI endOnUnhandledException(EXCEPTION_POINTERS *exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

std::optional<HANDLE> handleArgument(const char *text) {
  std::uintptr_t value = 0;
  const std::string_view word(text);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an inherited handle crosses as its number
  return reinterpret_cast<HANDLE>(value);
}

std::string readAll(HANDLE from) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

} // namespace

bool childProcessesAvailable() {
  return servesChildJobs;
}

ChildResult runInChild(const ChildJob &job, TimeLimit &limit) {
  if (answeringBody(job.name) == nullptr) {
    return {ChildResult::Kind::Unavailable, 0, 0, "no child job is named " + job.name};
  }
  StartedChild child;
  try {
    child = startChild(job, false);
  } catch (const std::exception &error) {
    return {ChildResult::Kind::Unavailable, 0, 0, error.what()};
  }
  AnswerReader reader;
  const bool closed = readAnswer(reader, limit, [&](std::string &into, auto timeout) {
    return readSome(child.lines.get(), into, timeout);
  });
  if (!closed) {
    killAndWait(child.process.get());
    return {ChildResult::Kind::TimedOut, 0, 0, {}};
  }
  WaitForSingleObject(child.process.get(), INFINITE);
  const DWORD status = exitStatus(child.process.get());
  if (isCrash(status)) {
    return {ChildResult::Kind::Crashed, static_cast<int>(status), 0, {}};
  }
  auto answer = reader.answer();
  if (status != 0 || !answer) {
    return {ChildResult::Kind::Silent, 0, static_cast<int>(status), {}};
  }
  return {ChildResult::Kind::Answered, 0, 0, std::move(*answer)};
}

struct StreamingChild::Impl {
  StartedChild child;
  bool running = false;
  std::string partial;
};

namespace {

// Every line still in the pipe of a child that has ended.
void drain(HANDLE lines, std::string &partial) {
  while (readSome(lines, partial, std::chrono::milliseconds(100))) {
  }
}

} // namespace

StreamingChild::StreamingChild(const ChildJob &job) : impl_(std::make_unique<Impl>()) {
  if (streamingBody(job.name) == nullptr) {
    throw std::runtime_error("no child job is named " + job.name);
  }
  impl_->child = startChild(job, true);
  impl_->running = true;
}

StreamingChild::~StreamingChild() {
  if (impl_->running) {
    killAndWait(impl_->child.process.get());
  }
}

void StreamingChild::readFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (impl_->child.lines.get() != nullptr) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !readSome(impl_->child.lines.get(), impl_->partial, left)) {
      break;
    }
  }
  takeLines(impl_->partial, lines_);
}

int StreamingChild::killHard() {
  if (!impl_->running) {
    return 0;
  }
  HANDLE process = impl_->child.process.get();
  int ended = 0;
  if (hasEnded(process)) {
    const DWORD status = exitStatus(process);
    ended = isCrash(status) ? static_cast<int>(status) : 0;
  } else {
    killAndWait(process);
    ended = static_cast<int>(HardKillStatus);
  }
  impl_->running = false;
  drain(impl_->child.lines.get(), impl_->partial);
  takeLines(impl_->partial, lines_);
  return ended;
}

StreamingChild::Ending StreamingChild::interrupt(std::chrono::milliseconds limit) {
  if (!impl_->running) {
    return {};
  }
  HANDLE process = impl_->child.process.get();
  SetEvent(impl_->child.close.get());
  const auto deadline = Clock::now() + limit;
  bool open = true;
  while (open && Clock::now() < deadline) {
    open = readSome(impl_->child.lines.get(), impl_->partial, std::chrono::milliseconds(50));
  }
  // A child that closed its end is on its way out; one that did not, or takes too long to go,
  // is killed.
  bool killed = false;
  if ((open || WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) && !hasEnded(process)) {
    killAndWait(process);
    killed = true;
  }
  WaitForSingleObject(process, INFINITE);
  impl_->running = false;
  drain(impl_->child.lines.get(), impl_->partial);
  takeLines(impl_->partial, lines_);
  const DWORD status = exitStatus(process);
  if (killed || isCrash(status)) {
    return {false, 0, killed ? static_cast<int>(HardKillStatus) : static_cast<int>(status)};
  }
  return {true, static_cast<int>(status), 0};
}

void watchCloseRequests() {
  // The parent's event is there from the child's start; nothing to install.
}

bool closeRequested() {
  return closeEvent != nullptr && WaitForSingleObject(closeEvent, 0) == WAIT_OBJECT_0;
}

bool isHardKill(int signal) {
  return signal == static_cast<int>(HardKillStatus);
}

std::string signalName(int signal) {
  const auto status = static_cast<DWORD>(signal);
  if (!isCrash(status)) {
    return "exit status " + std::to_string(status);
  }
  struct Known {
    DWORD status;
    const char *name;
  };
  constexpr Known known[] = {
      {0xC0000005U, "access violation"},
      {0xC000001DU, "illegal instruction"},
      {0xC0000094U, "integer division by zero"},
      {0xC00000FDU, "stack overflow"},
      {0xC0000409U, "fail-fast"},
      {0xC0000374U, "heap corruption"},
  };
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  std::string name = std::string("exception ") + code;
  for (const Known &entry : known) {
    if (entry.status == status) {
      name += std::string(" (") + entry.name + ")";
    }
  }
  return name;
}

} // namespace hostsim::validate::platform

namespace hostsim::validate {

std::optional<int> serveChildJob(int argc, char **argv) {
  using namespace platform;
  if (argc < 2 || std::string_view(argv[1]) != ChildMarker) {
    servesChildJobs = true;
    return std::nullopt;
  }
  const auto lines = argc == 4 ? handleArgument(argv[2]) : std::nullopt;
  const auto close = argc == 4 ? handleArgument(argv[3]) : std::nullopt;
  if (!lines || !close) {
    std::fprintf(stderr, "%s is for the validator's own children\n", ChildMarker.data());
    return 2;
  }
  // Its own children (a check may start some) inherit none of what links it to its parent.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (HANDLE handle : {*lines, *close, input}) {
    if (handle != nullptr) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
  }
  closeEvent = *close;
  servesChildJobs = true;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnUnhandledException);
  const auto job = decodeJob(readAll(input));
  if (!job) {
    std::fprintf(stderr, "the validator's child got no whole job\n");
    return 2;
  }
  if (const AnsweringBody body = answeringBody(job->name)) {
    const std::string answer = answerOf(
        body, job->arguments, [&](std::int64_t done) { writeAll(*lines, stepLine(done)); });
    writeAll(*lines, answerFrame(answer));
    leaveChild(0);
  }
  if (const StreamingBody body = streamingBody(job->name)) {
    try {
      body(job->arguments, [&](std::string_view line) {
        std::string framed(line);
        framed.push_back('\n');
        writeAll(*lines, framed);
      });
    } catch (const std::exception &error) {
      writeAll(*lines, std::string("threw: ") + error.what() + "\n");
      leaveChild(3);
    } catch (...) {
      leaveChild(3);
    }
    leaveChild(0);
  }
  std::fprintf(stderr, "the validator's child got the unknown job %s\n", job->name.c_str());
  return 2;
}

} // namespace hostsim::validate
