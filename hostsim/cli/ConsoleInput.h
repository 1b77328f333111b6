// Where `hostsim console` takes its lines from: a wait for the next line that gives up at a
// deadline, so the host's timed steps run while a person has not typed anything yet.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hostsim::cli {

class ConsoleInput {
public:
  using Deadline = std::chrono::steady_clock::time_point;
  enum class Wait : std::uint8_t {
    // `line` holds the next line, without its end of line.
    Line,
    // The deadline came first; the line being typed, if any, is still to come.
    Deadline,
    // No more lines will come.
    End,
  };

  ConsoleInput() = default;
  ConsoleInput(const ConsoleInput &) = delete;
  ConsoleInput &operator=(const ConsoleInput &) = delete;
  virtual ~ConsoleInput() = default;

  // [main-thread] Waits for the next line, up to `deadline` when there is one.
  virtual Wait waitForLine(std::optional<Deadline> deadline, std::string &line) = 0;
  // [main-thread] Whether the input draws its own prompt (a line editor does).
  [[nodiscard]] virtual bool showsPrompt() const { return false; }
  // [main-thread] Output is about to be written while a prompt it drew is shown: the prompt
  // steps aside, and comes back with what was typed at the next wait.
  virtual void beforeOutput() {}
  // [main-thread] The console's work while a line is awaited (timed steps, a window's frames):
  // run by an input that keeps a line being edited across its deadline, which then calls
  // `work` there instead of returning, and waits on to the deadline `work` gives back. No
  // deadline back: the wait ends (Wait::Deadline), the line being typed still kept.
  using DueWork = std::function<std::optional<Deadline>()>;
  virtual void whileWaiting(const DueWork &work) { static_cast<void>(work); }
};

// What a console line asks of the console itself rather than of the host.
enum class ConsoleRequest : std::uint8_t {
  None,
  // "help": the session commands are listed.
  Help,
  // "exit" or "quit": the session ends as at the end of the input.
  Exit,
};
ConsoleRequest consoleRequest(std::string_view line);

// Lines of a stream, read on a thread of their own so that a wait can end at its deadline
// whatever the stream is (a terminal, a pipe, a file, a string).
std::unique_ptr<ConsoleInput> streamConsoleInput(std::istream &in);

} // namespace hostsim::cli
