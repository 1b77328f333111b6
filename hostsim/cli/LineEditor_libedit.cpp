// The console's line editor on libedit's readline interface, driven a character at a time so
// that the console can wait for a line and for its next timed step together.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <editline/readline.h>
#include <utility>

#include "LineEditor.h"
#include "hostsim/platform/Interruption.h"

namespace hostsim::cli {

namespace {

// libedit's readline interface keeps one editor per process; so does the console. These hold
// what its callbacks hand back.
volatile std::sig_atomic_t interrupted = 0;
bool lineDelivered = false;
bool inputEnded = false;
std::string deliveredLine;
Completer activeCompleter;
std::vector<std::string> candidates;

void onInterrupt(int /*signal*/) {
  interrupted = 1;
}

void onLine(char *line) {
  lineDelivered = true;
  if (line == nullptr) {
    inputEnded = true;
  } else {
    deliveredLine = line;
    // The readline interface hands over a line the receiver frees.
    std::free(line); // NOLINT(cppcoreguidelines-no-malloc)
  }
}

char *nextCandidate(const char * /*text*/, int state) {
  static std::size_t index = 0;
  if (state == 0) {
    index = 0;
  }
  if (index >= candidates.size()) {
    return nullptr;
  }
  // The interface frees each candidate it is given.
  return strdup(candidates[index++].c_str());
}

char *noCandidate(const char * /*text*/, int /*state*/) {
  return nullptr;
}

char **completeWord(const char *text, int /*start*/, int end) {
  // No file names from the current folder when nothing fits: they are not what the console takes.
  rl_attempted_completion_over = 1;
  candidates.clear();
  if (activeCompleter) {
    const std::string_view typed(rl_line_buffer, static_cast<std::size_t>(std::max(end, 0)));
    candidates = activeCompleter(typed);
  }
  // A folder is completed without the space after it, so that its files can follow.
  const bool folder =
      candidates.size() == 1 && !candidates.front().empty() && candidates.front().back() == '/';
  rl_completion_append_character = folder ? 0 : static_cast<unsigned char>(' ');
  if (candidates.empty()) {
    return nullptr;
  }
  return rl_completion_matches(text, nextCandidate);
}

using Clock = std::chrono::steady_clock;

// Milliseconds from now to `deadline`, rounded up so that a wait never ends just before it; -1
// (no limit) without one.
int millisecondsUntil(std::optional<Clock::time_point> deadline) {
  if (!deadline) {
    return -1;
  }
  const auto left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) {
    return 0;
  }
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(milliseconds, 60'000));
}

class LibeditInput final : public ConsoleInput {
public:
  explicit LibeditInput(EditorSettings settings) : settings_(std::move(settings)) {
    activeCompleter = settings_.complete;
    // Ctrl-C is the console's to handle (it clears the line), not the library's.
    rl_catch_signals = 0;
    rl_initialize();
    // Words are split at blanks only: a file name keeps its dots and slashes.
    rl_basic_word_break_characters = " \t";
    rl_completer_word_break_characters = breaks_.data();
    rl_attempted_completion_function = completeWord;
    rl_completion_entry_function = noCandidate;
    using_history();
    stifle_history(1000);
    if (!settings_.historyFile.empty()) {
      read_history(settings_.historyFile.string().c_str());
    }
  }

  LibeditInput(const LibeditInput &) = delete;
  LibeditInput &operator=(const LibeditInput &) = delete;

  ~LibeditInput() override {
    if (installed_) {
      rl_callback_handler_remove();
    }
    activeCompleter = nullptr;
  }

  Wait waitForLine(std::optional<Deadline> deadline, std::string &line) override {
    if (!installed_) {
      lineDelivered = false;
      inputEnded = false;
      rl_callback_handler_install(settings_.prompt.c_str(), onLine);
      installed_ = true;
    } else if (stepped_aside_) {
      // The output below the old prompt ends at the start of a line: the prompt and what was
      // typed are drawn there anew.
      rl_forced_update_display();
    }
    stepped_aside_ = false;

    struct sigaction wanted {};
    wanted.sa_handler = onInterrupt;
    sigemptyset(&wanted.sa_mask);
    struct sigaction previous {};
    sigaction(SIGINT, &wanted, &previous);
    Wait outcome = Wait::Deadline;
    while (true) {
      if (interrupted != 0) {
        interrupted = 0;
        clearLine();
      }
      // A close request that came while a key was read is seen here, not only by a wait that
      // it interrupts.
      if (platform::interruption() != 0) {
        break;
      }
      pollfd watched{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&watched, 1, millisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) {
        if (interrupted != 0) {
          continue;
        }
        // Another signal: a request to close, which the console looks for when the wait ends.
        break;
      }
      // A terminal that hung up stays readable for ever, and every read of it fails: what was
      // typed there is gone with it, so this is the end of the input, not a key.
      if (ready < 0 || (ready > 0 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) {
        outcome = Wait::End;
        break;
      }
      if (ready > 0) {
        rl_callback_read_char();
        if (lineDelivered) {
          break;
        }
      }
      // Checked after every key as well: a stream of keys must not hold off a timed step.
      if (deadline && Clock::now() >= *deadline) {
        break;
      }
    }
    sigaction(SIGINT, &previous, nullptr);
    if (outcome == Wait::End || lineDelivered) {
      rl_callback_handler_remove();
      installed_ = false;
    }
    if (lineDelivered) {
      if (inputEnded) {
        outcome = Wait::End;
      } else {
        outcome = Wait::Line;
        line = std::exchange(deliveredLine, {});
        remember(line);
      }
    }
    return outcome;
  }

  [[nodiscard]] bool showsPrompt() const override { return true; }

  void beforeOutput() override {
    if (installed_ && !stepped_aside_) {
      // Back to the start of the prompt's line, cleared: the output takes its place.
      std::fputs("\r\033[K", rl_outstream);
      std::fflush(rl_outstream);
      stepped_aside_ = true;
    }
  }

private:
  // Leaves what was typed on its line and starts an empty one below it: the editor starts every
  // line it is installed for empty.
  void clearLine() const {
    rl_callback_handler_remove();
    std::fputs("^C\n", rl_outstream);
    std::fflush(rl_outstream);
    rl_callback_handler_install(settings_.prompt.c_str(), onLine);
  }

  void remember(const std::string &line) {
    if (line.find_first_not_of(" \t") == std::string::npos || line == lastRemembered_) {
      return;
    }
    lastRemembered_ = line;
    add_history(line.c_str());
    if (!settings_.historyFile.empty()) {
      write_history(settings_.historyFile.string().c_str());
    }
  }

  EditorSettings settings_;
  std::string breaks_ = " \t";
  std::string lastRemembered_;
  bool installed_ = false;
  bool stepped_aside_ = false;
};

} // namespace

std::unique_ptr<ConsoleInput> lineEditor(const EditorSettings &settings) {
  return std::make_unique<LibeditInput>(settings);
}

} // namespace hostsim::cli
