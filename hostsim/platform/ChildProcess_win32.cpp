// Child processes on Windows: CreateProcess for a program and for a copy (this program started
// again), anonymous pipes, TerminateProcess and an event for close requests.
#include <windows.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "hostsim/platform/ChildProcess.h"
#include "hostsim/platform/Process.h"

namespace hostsim::platform {

namespace {

using Clock = std::chrono::steady_clock;

// What TerminateProcess gives a child it kills: the status a shell reports for a process killed
// by SIGKILL, so that the two platforms' reports read alike.
constexpr UINT HardKillStatus = 137;

// Set by `serveCopy`: only a program whose main hands copies over may start itself again.
bool servesCopies = false;
// In a copy: the event its parent sets to ask it to close, when it gave one.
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
bool readAvailable(HANDLE from, std::string &into, std::chrono::milliseconds timeout) {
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
    // The attribute's value is the array of handles itself.
    if (UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                  static_cast<void *>(handles.data()),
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

std::wstring wide(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

// One word of a command line, quoted so that the C run-time's reading gives it back as it is.
std::wstring quoted(const std::wstring &word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return word;
  }
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand.
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result.push_back(c);
  }
  result.append(backslashes * 2, L'\\');
  result.push_back(L'"');
  return result;
}

// This process's environment with `extra` replacing or adding variables, as a block for
// CreateProcessW.
std::wstring environmentWith(const std::vector<std::string> &extra) {
  std::vector<std::wstring> added;
  added.reserve(extra.size());
  for (const std::string &variable : extra) {
    added.push_back(wide(variable));
  }
  auto nameOf = [](const std::wstring &variable) {
    // A leading '=' belongs to the name (the shell's "=C:" variables).
    return variable.substr(0, variable.find(L'=', 1));
  };
  std::wstring block;
  wchar_t *strings = GetEnvironmentStringsW();
  for (const wchar_t *entry = strings; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::wstring variable(entry);
    const std::wstring name = nameOf(variable);
    const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::wstring &e) {
      return CompareStringOrdinal(nameOf(e).c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL;
    });
    if (!replaced) {
      block.append(variable).push_back(L'\0');
    }
  }
  if (strings != nullptr) {
    FreeEnvironmentStringsW(strings);
  }
  for (const std::wstring &variable : added) {
    block.append(variable).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

struct Launch {
  // Null: the command line's first word, looked up as the system looks programs up.
  const wchar_t *program = nullptr;
  std::wstring commandLine;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  // Handles beyond the standard ones that cross to the child.
  std::vector<HANDLE> crossing;
  // Null: this process's environment.
  std::wstring *environment = nullptr;
};

// The job every child of this process runs in. The system closes our handle to it when we end,
// however we end (a test run's timeout kills us), and the job then kills what is left in it: a
// validator's check never runs on without the validator. Null where no job can be made.
HANDLE childrenJob() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) {
      return made;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits) ==
        0) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

// Starts a process that inherits exactly the handles named; its process handle.
Handle launch(Launch &what) {
  // Files the C run-time opened are inheritable by default, and a child holding one would keep it
  // open (and locked against replacing) for as long as it runs.
  std::vector<HANDLE> crossing;
  for (HANDLE handle : {what.input, what.output, what.error}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        std::find(crossing.begin(), crossing.end(), handle) == crossing.end()) {
      crossing.push_back(handle);
    }
  }
  for (HANDLE handle : what.crossing) {
    if (handle != nullptr) {
      crossing.push_back(handle);
    }
  }
  const AttributeList attributes(crossing);
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = what.input;
  startup.StartupInfo.hStdOutput = what.output;
  startup.StartupInfo.hStdError = what.error;
  startup.lpAttributeList = attributes.get();
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                      (what.environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0U);
  PROCESS_INFORMATION started = {};
  // Whatever the parent has buffered would otherwise come after the child's own output.
  std::fflush(nullptr);
  // Starting a process can fail for a moment on a loaded machine (Wine has been seen to answer
  // ERROR_INTERNAL_ERROR once in a few hundred starts under a parallel test run): a failed start
  // is tried again before it fails.
  constexpr int Attempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(what.program, what.commandLine.data(), nullptr, nullptr, TRUE, flags,
                       what.environment != nullptr ? what.environment->data() : nullptr, nullptr,
                       &startup.StartupInfo, &started) != 0) {
      break;
    }
    if (attempt == Attempts) {
      throw std::runtime_error(systemMessage("no child process") + " after " +
                               std::to_string(Attempts) + " attempts");
    }
    Sleep(DWORD{50} << attempt);
  }
  // In the job before it runs a single instruction, so that it never outlives us.
  if (HANDLE everyChild = childrenJob(); everyChild != nullptr) {
    AssignProcessToJobObject(everyChild, started.hProcess);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  return Handle(started.hProcess);
}

// The null device, for a standard handle the child gets nothing on.
Handle nullDevice(DWORD access, SECURITY_ATTRIBUTES &inherited) {
  return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Ends a copy as a fork's child ends: at once, so that nothing the module left behind (a thread,
// a library's detach code, a static destructor) can hold its exit up.
[[noreturn]] void leaveCopy(UINT status) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), status);
  std::_Exit(static_cast<int>(status));
}

// In a copy: where what it sends goes, and what a crash sends there first.
HANDLE copyOutput = nullptr;
CrashBytes crashBytes = nullptr;

// In a copy: an exception nothing handled ends the process at once with its code, as a signal
// ends a POSIX child, rather than leaving it to a debugger or an error box; what a crash sends
// goes first.
LONG WINAPI endOnUnhandledException(EXCEPTION_POINTERS *exception) {
  const std::string_view bytes = crashBytes != nullptr ? crashBytes() : std::string_view();
  if (copyOutput != nullptr && !bytes.empty()) {
    DWORD written = 0;
    WriteFile(copyOutput, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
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
  std::array<char, 4096> buffer{};
  DWORD got = 0;
  while (ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != 0 &&
         got > 0) {
    bytes.append(buffer.data(), got);
  }
  return bytes;
}

} // namespace

struct ChildProcess::Impl {
  Handle process;
  // Its standard input, when piped.
  Handle input;
  // What it sends.
  Handle lines;
  // Set to ask a copy to close; empty when it was not given one.
  Handle close;
  // Read from `lines` past the last line `readReportLine` gave.
  std::string pending;
  bool killed = false;
  std::optional<ChildEnding> ending;

  bool reap(DWORD wait) {
    if (ending) {
      return true;
    }
    if (WaitForSingleObject(process.get(), wait) != WAIT_OBJECT_0) {
      return false;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.get(), &status);
    if (killed) {
      ending = ChildEnding{false, 0, static_cast<int>(HardKillStatus)};
    } else if (isCrash(status)) {
      ending = ChildEnding{false, 0, static_cast<int>(status)};
    } else {
      ending = ChildEnding{true, static_cast<int>(status), 0};
    }
    return true;
  }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::ChildProcess(const std::vector<std::string> &arguments, const Options &options)
    : impl_(std::make_unique<Impl>()) {
  // Windows hands a child no numbered descriptors: only its standard output can be the report.
  if (arguments.empty() || (options.reportDescriptor && *options.reportDescriptor != 1)) {
    return;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle input;
  Handle output;
  Handle report;
  if (options.pipeInput) {
    if (CreatePipe(input.out(), impl_->input.out(), &inherited, 0) == 0) {
      return;
    }
    SetHandleInformation(impl_->input.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    input = nullDevice(GENERIC_READ, inherited);
  }
  if (options.output) {
    output.reset(CreateFileW(options.output->c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  } else {
    output = nullDevice(GENERIC_WRITE, inherited);
  }
  if (options.reportDescriptor) {
    if (CreatePipe(impl_->lines.out(), report.out(), &inherited, 0) == 0) {
      return;
    }
    SetHandleInformation(impl_->lines.get(), HANDLE_FLAG_INHERIT, 0);
  }
  std::wstring commandLine;
  for (const std::string &word : arguments) {
    commandLine.append(commandLine.empty() ? L"" : L" ").append(quoted(wide(word)));
  }
  std::wstring environment = environmentWith(options.environment);
  Launch what;
  what.commandLine = std::move(commandLine);
  what.input = input.get();
  what.output = report.get() != nullptr ? report.get() : output.get();
  what.error = output.get();
  what.environment = &environment;
  try {
    impl_->process = launch(what);
  } catch (const std::exception &) {
    impl_->process.reset();
  }
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : impl_(std::exchange(other.impl_, std::make_unique<Impl>())) {}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
  ChildProcess old(std::move(*this));
  impl_ = std::exchange(other.impl_, std::make_unique<Impl>());
  return *this;
}

ChildProcess::~ChildProcess() {
  if (impl_ == nullptr) {
    return;
  }
  impl_->input.reset();
  // Windows has no request to end that a console program must heed: a child still running is
  // ended at once.
  if (impl_->process.get() != nullptr && !impl_->reap(0)) {
    killHard();
  }
}

ChildProcess ChildProcess::startCopy(std::string_view marker, std::string_view input,
                                     CopyBody /*body*/, bool closable) {
  const std::wstring program = executableFile().wstring();
  if (program.empty()) {
    throw std::runtime_error(systemMessage("cannot name this program to start it again"));
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ChildProcess child;
  Impl &copy = *child.impl_;
  Handle linesEnd;
  Handle inputEnd;
  Handle inputWriter;
  if (CreatePipe(copy.lines.out(), linesEnd.out(), &inherited, 0) == 0 ||
      CreatePipe(inputEnd.out(), inputWriter.out(), &inherited, 1U << 16U) == 0) {
    throw std::runtime_error(systemMessage("no pipe for a child"));
  }
  // The parent's ends stay out of the child.
  SetHandleInformation(copy.lines.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inputWriter.get(), HANDLE_FLAG_INHERIT, 0);
  if (closable) {
    copy.close.reset(CreateEventW(&inherited, TRUE, FALSE, nullptr));
    if (copy.close.get() == nullptr) {
      throw std::runtime_error(systemMessage("no event to ask a child to close"));
    }
  }
  // The input goes down its standard input, its lines come back on a pipe of their own (the
  // module's own output keeps the standard streams).
  const Handle out = inheritableCopy(STD_OUTPUT_HANDLE);
  const Handle err = inheritableCopy(STD_ERROR_HANDLE);
  Launch what;
  what.program = program.c_str();
  what.commandLine = L"\"" + program + L"\" " + wide(marker) + L" " +
                     std::to_wstring(reinterpret_cast<std::uintptr_t>(linesEnd.get())) + L" " +
                     std::to_wstring(reinterpret_cast<std::uintptr_t>(copy.close.get()));
  what.input = inputEnd.get();
  what.output = out.get();
  what.error = err.get();
  what.crossing = {linesEnd.get(), copy.close.get()};
  copy.process = launch(what);
  // The child holds its own copies now; the pipe ends only when the child's are closed.
  linesEnd.reset();
  inputEnd.reset();
  writeAll(inputWriter.get(), input);
  return child;
}

bool ChildProcess::started() const {
  return impl_->process.get() != nullptr;
}

void ChildProcess::write(std::string_view text) const {
  if (impl_->input.get() != nullptr) {
    writeAll(impl_->input.get(), text);
  }
}

bool ChildProcess::readSome(std::string &into, std::chrono::milliseconds timeout) {
  if (!impl_->pending.empty()) {
    into.append(impl_->pending);
    impl_->pending.clear();
    return true;
  }
  return impl_->lines.get() != nullptr && readAvailable(impl_->lines.get(), into, timeout);
}

std::optional<std::string> ChildProcess::readReportLine(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (impl_->lines.get() != nullptr) {
    const std::size_t newline = impl_->pending.find('\n');
    if (newline != std::string::npos) {
      std::string line = impl_->pending.substr(0, newline);
      impl_->pending.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !readAvailable(impl_->lines.get(), impl_->pending, left)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool ChildProcess::hasEnded() {
  return impl_->process.get() == nullptr || impl_->reap(0);
}

std::optional<ChildEnding> ChildProcess::waitForEnd(std::chrono::milliseconds limit) {
  if (impl_->process.get() == nullptr || !impl_->reap(static_cast<DWORD>(limit.count()))) {
    return std::nullopt;
  }
  return impl_->ending;
}

ChildEnding ChildProcess::wait() {
  if (impl_->process.get() == nullptr) {
    return {};
  }
  // An endless wait ends with the process, unless the wait itself fails: then nothing can be
  // learnt of how it ended, as of a child another waiter reaped on POSIX.
  impl_->reap(INFINITE);
  return impl_->ending.value_or(ChildEnding{true, -1, 0});
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  const std::optional<ChildEnding> ending = waitForEnd(limit);
  if (!ending) {
    return std::nullopt;
  }
  return ending->exited ? ending->status : -1;
}

ChildEnding ChildProcess::killHard() {
  if (impl_->process.get() == nullptr) {
    return {};
  }
  if (!impl_->reap(0)) {
    impl_->killed = true;
    TerminateProcess(impl_->process.get(), HardKillStatus);
  }
  return wait();
}

void ChildProcess::askToClose() {
  if (impl_->close.get() != nullptr) {
    SetEvent(impl_->close.get());
  }
}

void sendOnCrash(CrashBytes last) {
  crashBytes = last;
}

std::optional<int> serveCopy(int argc, char **argv, std::string_view marker, CopyBody body) {
  if (argc < 2 || std::string_view(argv[1]) != marker) {
    servesCopies = true;
    return std::nullopt;
  }
  const auto lines = argc == 4 ? handleArgument(argv[2]) : std::nullopt;
  const auto close = argc == 4 ? handleArgument(argv[3]) : std::nullopt;
  if (!lines || !close) {
    std::fprintf(stderr, "%.*s is for the validator's own children\n",
                 static_cast<int>(marker.size()), marker.data());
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
  copyOutput = *lines;
  servesCopies = true;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnUnhandledException);
  const std::string given = readAll(input);
  const int status = body(given, [&](std::string_view bytes) { writeAll(*lines, bytes); });
  leaveCopy(static_cast<UINT>(status));
}

bool copiesAvailable() {
  return servesCopies;
}

void watchCloseRequests() {
  // The parent's event is there from the copy's start; nothing to install.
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

Finished runToEnd(const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment) {
  ChildProcess::Options options;
  options.environment = environment;
  options.reportDescriptor = 1;
  ChildProcess child(arguments, options);
  Finished finished;
  if (!child.started()) {
    return finished;
  }
  while (child.readSome(finished.out, std::chrono::milliseconds(1000))) {
  }
  const ChildEnding ending = child.wait();
  finished.status = ending.exited ? ending.status : -1;
  return finished;
}

bool onPath(const std::string &program) {
  std::array<wchar_t, MAX_PATH> found{};
  return SearchPathW(nullptr, wide(program).c_str(), L".exe", static_cast<DWORD>(found.size()),
                     found.data(), nullptr) != 0;
}

} // namespace hostsim::platform
