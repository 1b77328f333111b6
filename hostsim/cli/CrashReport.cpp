// The crash report of hostsim run and console: a line made before each script line, written by a
// fatal-signal handler (an unhandled-exception filter on Windows) with nothing but copies.
#include "CrashReport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdint>

#include "hostsim/Host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace hostsim::cli {

namespace {

constexpr std::size_t LineSize = 512;

struct Prepared {
  std::array<char, LineSize> bytes{};
  std::size_t length = 0;
};

// Two, one made while the other is shown, so that a crash in the middle of a note finds a whole
// one.
std::array<Prepared, 2> scriptLines;
std::atomic<int> shown{-1};

// The report made at the crash, of copies only.
std::array<char, 2 * LineSize> report{};

class Writer {
public:
  void add(std::string_view text) noexcept {
    const std::size_t room = report.size() - 1 - length_;
    length_ += static_cast<std::size_t>(
        std::copy_n(text.begin(), std::min(text.size(), room), report.data() + length_) -
        (report.data() + length_));
  }
  // Ends the line; its length.
  [[nodiscard]] std::size_t finish() const noexcept {
    report.at(length_) = '\n';
    return length_ + 1;
  }

private:
  std::size_t length_ = 0;
};

// "hostsim: crashed by CAUSE in SCRIPT:LINE COMMAND, during WHAT" and a newline.
std::size_t makeReport(std::string_view cause) noexcept {
  Writer line;
  line.add("hostsim: crashed by ");
  line.add(cause);
  const int which = shown.load(std::memory_order_acquire);
  if (which >= 0) {
    const Prepared &script = scriptLines.at(static_cast<std::size_t>(which));
    line.add(" in ");
    line.add(std::string_view(script.bytes.data(), script.length));
  }
  const std::string_view call = pluginCallUnderWay();
  if (!call.empty()) {
    line.add(", during ");
    line.add(call);
  }
  return line.finish();
}

#ifdef _WIN32

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  std::array<char, 32> cause{};
  constexpr std::string_view Exception = "exception 0x";
  char *out = std::copy(Exception.begin(), Exception.end(), cause.data());
  for (int shift = 28; shift >= 0; shift -= 4) {
    *out++ = "0123456789ABCDEF"[(code >> static_cast<unsigned>(shift)) & 0xFU];
  }
  const std::size_t length =
      makeReport(std::string_view(cause.data(), static_cast<std::size_t>(out - cause.data())));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(length), &written,
            nullptr);
  // Ends as the crash ends a process, with its code, and without an error box.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

#else

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
std::array<struct sigaction, NSIG> handlersBefore{};

std::string_view signalWord(int signal) noexcept {
  switch (signal) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGFPE:
    return "SIGFPE";
  case SIGILL:
    return "SIGILL";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "SIGTRAP";
  }
}

void onFatalSignal(int signal) {
  std::array<char, 48> cause{};
  constexpr std::string_view Signal = "signal ";
  char *out = std::copy(Signal.begin(), Signal.end(), cause.data());
  out = std::to_chars(out, cause.data() + 16, signal).ptr;
  *out++ = ' ';
  *out++ = '(';
  const std::string_view word = signalWord(signal);
  out = std::copy(word.begin(), word.end(), out);
  *out++ = ')';
  const std::size_t length =
      makeReport(std::string_view(cause.data(), static_cast<std::size_t>(out - cause.data())));
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, report.data(), length);
  // What was there before (the default, or a sanitizer's report) takes the signal again: a
  // fault repeats on return, anything else is raised once more.
  sigaction(signal, &handlersBefore.at(static_cast<std::size_t>(signal)), nullptr);
  ::raise(signal);
}

#endif

} // namespace

void reportCrashes() {
#ifdef _WIN32
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(onUnhandledException);
#else
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : FatalSignals) {
    sigaction(signal, &action, &handlersBefore.at(static_cast<std::size_t>(signal)));
  }
#endif
}

void noteScriptLine(std::string_view where, std::string_view source) noexcept {
  const int next = shown.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  Prepared &line = scriptLines.at(static_cast<std::size_t>(next));
  char *out = line.bytes.data();
  char *const end = out + LineSize;
  out = std::copy_n(where.begin(), std::min<std::size_t>(where.size(), LineSize / 2), out);
  if (out < end) {
    *out++ = ' ';
  }
  out = std::copy_n(source.begin(), std::min(source.size(), static_cast<std::size_t>(end - out)),
                    out);
  line.length = static_cast<std::size_t>(out - line.bytes.data());
  shown.store(next, std::memory_order_release);
}

} // namespace hostsim::cli
