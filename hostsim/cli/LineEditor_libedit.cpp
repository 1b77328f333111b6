// The console's line editor on libedit's own interface. el_gets edits a whole line, however long,
// in buffers libedit owns; every key reaches it through a read function of ours, which waits for
// the key, the console's due work and the terminal's signals together, so the line being typed
// stays in the editor while timed steps run and print above it.
#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <system_error>
#include <utility>
#include <vector>

#include "LineEditor.h"
#include "hostsim/platform/Interruption.h"

namespace hostsim::cli {

namespace {

using Clock = std::chrono::steady_clock;

// What the terminal's signals asked for while a key was awaited. One editor runs at a time.
volatile std::sig_atomic_t interruptRequested = 0;
volatile std::sig_atomic_t resizeRequested = 0;
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;

void onSignal(int signal) {
  switch (signal) {
  case SIGINT:
    interruptRequested = 1;
    break;
  case SIGWINCH:
    resizeRequested = 1;
    break;
  case SIGTSTP:
    stopRequested = 1;
    break;
  case SIGCONT:
    continued = 1;
    break;
  default:
    break;
  }
}

constexpr std::array<int, 4> TerminalSignals{SIGINT, SIGWINCH, SIGTSTP, SIGCONT};

// The wait's own handlers for the terminal's signals, the previous ones back when it ends.
class TerminalSignalHandlers {
public:
  TerminalSignalHandlers() {
    struct sigaction wanted {};
    wanted.sa_handler = onSignal;
    sigemptyset(&wanted.sa_mask);
    for (std::size_t at = 0; at < TerminalSignals.size(); ++at) {
      sigaction(TerminalSignals.at(at), &wanted, &previous_.at(at));
    }
  }
  TerminalSignalHandlers(const TerminalSignalHandlers &) = delete;
  TerminalSignalHandlers &operator=(const TerminalSignalHandlers &) = delete;
  ~TerminalSignalHandlers() {
    for (std::size_t at = 0; at < TerminalSignals.size(); ++at) {
      sigaction(TerminalSignals.at(at), &previous_.at(at), nullptr);
    }
  }

private:
  std::array<struct sigaction, TerminalSignals.size()> previous_{};
};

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

int terminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

// The columns `text` takes on the terminal, as libedit draws it (a control character as ^X).
int displayWidth(std::wstring_view text) {
  int width = 0;
  for (const wchar_t c : text) {
    const int one = wcwidth(c);
    width += one >= 0 ? one : 2;
  }
  return width;
}

// The history file keeps libedit's format, so that a file written by an earlier hostsim reads
// back: a first line naming the format, then one line each, its blanks, controls and
// backslashes escaped.
constexpr std::string_view HistoryHeader = "_HiStOrY_V2_";

std::string encodeHistoryLine(std::string_view line) {
  std::string encoded;
  encoded.reserve(line.size() + 1);
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      encoded += "\\\\";
    } else if (byte <= ' ' || byte == 0x7f) {
      const std::array<char, 5> octal{'\\', static_cast<char>('0' + ((byte >> 6U) & 7U)),
                                      static_cast<char>('0' + ((byte >> 3U) & 7U)),
                                      static_cast<char>('0' + (byte & 7U)), '\0'};
      encoded += octal.data();
    } else {
      encoded += c;
    }
  }
  encoded += '\n';
  return encoded;
}

std::string decodeHistoryLine(std::string_view encoded) {
  std::string line;
  line.reserve(encoded.size());
  std::size_t at = 0;
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  while (at < encoded.size()) {
    const char c = encoded[at];
    if (c != '\\' || at + 1 == encoded.size()) {
      line += c;
      ++at;
      continue;
    }
    const char next = encoded[at + 1];
    if (at + 3 < encoded.size() && isOctal(next) && isOctal(encoded[at + 2]) &&
        isOctal(encoded[at + 3])) {
      line += static_cast<char>(((next - '0') << 6) | ((encoded[at + 2] - '0') << 3) |
                                (encoded[at + 3] - '0'));
      at += 4;
    } else if (next == '^' && at + 2 < encoded.size()) {
      line += encoded[at + 2] == '?' ? '\x7f' : static_cast<char>(encoded[at + 2] & 0x1f);
      at += 3;
    } else if (next == 's') {
      line += ' ';
      at += 2;
    } else {
      line += next;
      at += 2;
    }
  }
  return line;
}

class LibeditInput final : public ConsoleInput {
public:
  explicit LibeditInput(EditorSettings settings) : settings_(std::move(settings)) {
    tcgetattr(STDIN_FILENO, &cooked_);
    history_ = history_init();
    history(history_, &event_, H_SETSIZE, static_cast<int>(KeptLines));
    history(history_, &event_, H_SETUNIQUE, 1);
    editor_ = el_init("hostsim", stdin, stdout, stderr);
    el_set(editor_, EL_CLIENTDATA, this);
    el_set(editor_, EL_EDITOR, "emacs");
    el_set(editor_, EL_PROMPT, &LibeditInput::prompt);
    el_set(editor_, EL_HIST, history, history_);
    el_set(editor_, EL_GETCFN, &LibeditInput::readKey);
    // Through the wide interface, which keeps the names it is given: the narrow one copies
    // them and never frees the copies.
    el_wset(editor_, EL_ADDFN, L"hostsim-complete", L"complete the word before the cursor",
            &LibeditInput::completeWord);
    el_set(editor_, EL_BIND, "^I", "hostsim-complete", nullptr);
    // Words end at blanks only, as the console splits them: a file name keeps its dots.
    el_set(editor_, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
    loadHistory();
  }

  LibeditInput(const LibeditInput &) = delete;
  LibeditInput &operator=(const LibeditInput &) = delete;

  ~LibeditInput() override {
    el_end(editor_);
    history_end(history_);
    if (historyOut_ >= 0) {
      close(historyOut_);
    }
  }

  Wait waitForLine(std::optional<Deadline> deadline, std::string &line) override {
    deadline_ = deadline;
    leave_ = Leave::No;
    const TerminalSignalHandlers handlers;
    int count = 0;
    editing_ = true;
    const char *got = el_gets(editor_, &count);
    editing_ = false;
    steppedAside_ = false;
    switch (leave_) {
    case Leave::Waited:
      // The line being typed comes back with the prompt at the next wait; the screen's copy
      // goes now, so that whatever is written meanwhile starts where the prompt did.
      eraseLine(savedColumn_);
      restore_ = true;
      return Wait::Deadline;
    case Leave::Ended:
      return Wait::End;
    case Leave::No:
      break;
    }
    if (got == nullptr || count <= 0) {
      // Ctrl-D on an empty line.
      return Wait::End;
    }
    line.assign(got, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    remember(line);
    return Wait::Line;
  }

  [[nodiscard]] bool showsPrompt() const override { return true; }

  void beforeOutput() override {
    if (editing_ && !steppedAside_) {
      eraseLine(cursorColumn());
      steppedAside_ = true;
    }
  }

  void whileWaiting(const DueWork &work) override { work_ = work; }

private:
  static constexpr std::size_t KeptLines = 1000;

  enum class Leave : std::uint8_t {
    No,
    // The deadline came with no work to run there, or the work asked the wait to end.
    Waited,
    // The terminal is gone.
    Ended,
  };

  static LibeditInput &of(EditLine *editor) {
    void *self = nullptr;
    el_get(editor, EL_CLIENTDATA, &self);
    return *static_cast<LibeditInput *>(self);
  }

  static char *prompt(EditLine *editor) { return of(editor).settings_.prompt.data(); }

  // [libedit's read] The next key, as libedit's own reader would give it; -1 ends the edit.
  static int readKey(EditLine *editor, wchar_t *key) { return of(editor).nextKey(key); }

  static unsigned char completeWord(EditLine *editor, int /*key*/) { return of(editor).complete(); }

  // The column the cursor is at, counted from the start of the prompt across the rows the line
  // wraps onto.
  int cursorColumn() const {
    const LineInfoW *info = el_wline(editor_);
    const std::wstring_view before(info->buffer,
                                   static_cast<std::size_t>(info->cursor - info->buffer));
    return static_cast<int>(settings_.prompt.size()) + displayWidth(before);
  }

  // Moves to the start of the prompt's first row and clears from there down: the line is drawn
  // anew there, or output takes its place. `column` is where the cursor stands on the line.
  static void eraseLine(int column) {
    const int rows = column / terminalColumns();
    std::fflush(stdout);
    std::string moves = "\r";
    if (rows > 0) {
      moves += "\033[" + std::to_string(rows) + "A";
    }
    moves += "\033[J";
    std::fputs(moves.c_str(), stdout);
    std::fflush(stdout);
  }

  void redraw() const { el_set(editor_, EL_REFRESH); }

  void keepLine() {
    const LineInfoW *info = el_wline(editor_);
    saved_.assign(info->buffer, static_cast<std::size_t>(info->lastchar - info->buffer));
    savedCursor_ = static_cast<std::size_t>(info->cursor - info->buffer);
    savedColumn_ = cursorColumn();
  }

  void restoreLine() {
    restore_ = false;
    if (saved_.empty()) {
      return;
    }
    el_winsertstr(editor_, saved_.c_str());
    el_cursor(editor_, -static_cast<int>(saved_.size() - savedCursor_));
    saved_.clear();
    redraw();
  }

  int leaveWith(Leave leave) {
    keepLine();
    leave_ = leave;
    return -1;
  }

  // Ctrl-C: what was typed stays on its line with ^C after it, and an empty line starts below.
  void clearLine() {
    eraseLine(cursorColumn());
    const LineInfoW *info = el_wline(editor_);
    el_cursor(editor_, static_cast<int>(info->lastchar - info->cursor));
    redraw();
    std::fputs("^C\n", stdout);
    std::fflush(stdout);
    const LineInfoW *end = el_wline(editor_);
    el_wdeletestr(editor_, static_cast<int>(end->cursor - end->buffer));
    redraw();
  }

  // Ctrl-Z: the terminal goes back to how the shell left it while the host is stopped, and the
  // prompt with what was typed comes back after `fg`.
  void stop() {
    termios editing{};
    tcgetattr(STDIN_FILENO, &editing);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &cooked_);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &standard, &ours);
    std::raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    continued = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    el_resize(editor_);
    redraw();
  }

  int nextKey(wchar_t *key) {
    if (restore_) {
      restoreLine();
    }
    std::mbstate_t state{};
    while (true) {
      if (interruptRequested != 0) {
        interruptRequested = 0;
        clearLine();
      }
      if (stopRequested != 0) {
        stopRequested = 0;
        stop();
      }
      if (continued != 0) {
        // Continued after a stop the console did not ask for: the shell may have drawn over
        // the line, which starts again on a row of its own.
        continued = 0;
        std::fputs("\n", stdout);
        el_resize(editor_);
        redraw();
      }
      if (resizeRequested != 0) {
        resizeRequested = 0;
        // The terminal has wrapped the line anew at its new width: its rows are counted at it.
        eraseLine(cursorColumn());
        el_resize(editor_);
        redraw();
      }
      // A close request that came while a key was read is seen here, not only by a wait that
      // it interrupts.
      if (platform::interruption() != 0) {
        return leaveWith(Leave::Waited);
      }
      // Checked before every key as well: a stream of keys must not hold off a timed step.
      if (deadline_ && Clock::now() >= *deadline_) {
        if (!work_) {
          return leaveWith(Leave::Waited);
        }
        deadline_ = work_();
        if (steppedAside_) {
          steppedAside_ = false;
          redraw();
        }
        if (!deadline_) {
          return leaveWith(Leave::Waited);
        }
        continue;
      }
      pollfd watched{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&watched, 1, millisecondsUntil(deadline_));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      // A terminal that hung up stays readable for ever, and every read of it fails: what was
      // typed there is gone with it, so this is the end of the input, not a key.
      if (ready < 0 || (ready > 0 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) {
        return leaveWith(Leave::Ended);
      }
      if (ready == 0) {
        continue;
      }
      char byte = 0;
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (got <= 0) {
        return leaveWith(Leave::Ended);
      }
      wchar_t decoded = 0;
      const std::size_t used = std::mbrtowc(&decoded, &byte, 1, &state);
      if (used == static_cast<std::size_t>(-2)) {
        // The first bytes of a character: the rest follow at once.
        continue;
      }
      if (used == static_cast<std::size_t>(-1)) {
        // No character in this locale: taken as the byte it is.
        state = {};
        decoded = static_cast<wchar_t>(static_cast<unsigned char>(byte));
      }
      *key = decoded;
      return 1;
    }
  }

  unsigned char complete() {
    if (!settings_.complete) {
      return CC_REFRESH_BEEP;
    }
    const LineInfo *info = el_line(editor_);
    const std::string typed(info->buffer, static_cast<std::size_t>(info->cursor - info->buffer));
    const std::vector<std::string> candidates = settings_.complete(typed);
    const std::size_t blank = typed.find_last_of(" \t");
    const std::string word = blank == std::string::npos ? typed : typed.substr(blank + 1);
    if (candidates.empty()) {
      return CC_REFRESH_BEEP;
    }
    std::string common = candidates.front();
    for (const std::string &candidate : candidates) {
      std::size_t same = 0;
      while (same < common.size() && same < candidate.size() && common[same] == candidate[same]) {
        ++same;
      }
      common.resize(same);
    }
    if (candidates.size() == 1) {
      // A folder is completed without the space after it, so that its files can follow.
      const bool folder = !common.empty() && common.back() == '/';
      std::string added = common.size() > word.size() ? common.substr(word.size()) : "";
      if (!folder) {
        added += ' ';
      }
      el_insertstr(editor_, added.c_str());
      return CC_REFRESH;
    }
    if (common.size() > word.size()) {
      el_insertstr(editor_, common.substr(word.size()).c_str());
      return CC_REFRESH;
    }
    // Several ways on: they are listed below the line, which is drawn again under them.
    eraseLine(cursorColumn());
    std::string listing = settings_.prompt + typed + "\n";
    for (const std::string &candidate : candidates) {
      listing += candidate + "  ";
    }
    listing += "\n";
    std::fputs(listing.c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
  }

  void loadHistory() {
    if (settings_.historyFile.empty()) {
      return;
    }
    std::vector<std::string> lines;
    std::error_code failure;
    // Only a file is read: a device or a pipe in its place could feed lines for ever.
    if (std::filesystem::is_regular_file(settings_.historyFile, failure)) {
      std::ifstream in(settings_.historyFile, std::ios::binary);
      std::string encoded;
      bool first = true;
      while (std::getline(in, encoded)) {
        if (first && encoded == HistoryHeader) {
          first = false;
          continue;
        }
        first = false;
        lines.push_back(decodeHistoryLine(encoded));
      }
    }
    for (std::size_t at = lines.size() > KeptLines ? lines.size() - KeptLines : 0;
         at < lines.size(); ++at) {
      history(history_, &event_, H_ENTER, lines[at].c_str());
    }
    if (!lines.empty()) {
      lastRemembered_ = lines.back();
    }
    if (lines.size() > 2 * KeptLines) {
      compactHistory(lines);
    }
    // Not held up by a pipe without a reader in its place: that is refused at once.
    historyOut_ = open(settings_.historyFile.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (historyOut_ < 0) {
      historyFailed(errno);
      return;
    }
    if (lines.empty() && lseek(historyOut_, 0, SEEK_END) == 0) {
      appendHistory(std::string(HistoryHeader) + "\n");
    }
  }

  // A file grown far past what is kept is replaced by its kept lines: written beside it, flushed
  // to the disk and renamed over it, so a crash leaves the old file or the new one.
  void compactHistory(const std::vector<std::string> &lines) const {
    std::filesystem::path temporary = settings_.historyFile;
    temporary += ".new-" + std::to_string(getpid());
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
      return;
    }
    std::string text = std::string(HistoryHeader) + "\n";
    for (std::size_t at = lines.size() - KeptLines; at < lines.size(); ++at) {
      text += encodeHistoryLine(lines[at]);
    }
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
      const ssize_t wrote = write(out, text.data() + done, text.size() - done);
      written = wrote > 0;
      done += written ? static_cast<std::size_t>(wrote) : 0;
    }
    written = fsync(out) == 0 && written;
    close(out);
    std::error_code ignored;
    if (!written || std::rename(temporary.c_str(), settings_.historyFile.c_str()) != 0) {
      std::filesystem::remove(temporary, ignored);
    }
  }

  void remember(const std::string &line) {
    if (line.find_first_not_of(" \t") == std::string::npos || line == lastRemembered_) {
      return;
    }
    lastRemembered_ = line;
    history(history_, &event_, H_ENTER, line.c_str());
    if (historyOut_ >= 0) {
      appendHistory(encodeHistoryLine(line));
    }
  }

  // One write of the whole line at the file's end: what was there before is never touched.
  void appendHistory(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = write(historyOut_, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote <= 0) {
        historyFailed(wrote < 0 ? errno : ENOSPC);
        return;
      }
      done += static_cast<std::size_t>(wrote);
    }
  }

  void historyFailed(int error) {
    if (historyOut_ >= 0) {
      close(historyOut_);
      historyOut_ = -1;
    }
    if (settings_.report) {
      settings_.report("cannot keep the console history in " + settings_.historyFile.string() +
                       ": " + std::generic_category().message(error) +
                       "; the lines typed in this session are not kept for the next");
    }
  }

  EditorSettings settings_;
  termios cooked_{};
  EditLine *editor_ = nullptr;
  History *history_ = nullptr;
  HistEvent event_{};
  int historyOut_ = -1;
  std::string lastRemembered_;
  DueWork work_;
  std::optional<Deadline> deadline_;
  Leave leave_ = Leave::No;
  // Inside el_gets, with the prompt and the line on the screen.
  bool editing_ = false;
  bool steppedAside_ = false;
  // The line being typed when a wait ended, brought back at the next one.
  std::wstring saved_;
  std::size_t savedCursor_ = 0;
  int savedColumn_ = 0;
  bool restore_ = false;
};

} // namespace

std::unique_ptr<ConsoleInput> lineEditor(const EditorSettings &settings) {
  // Editing needs a terminal at both ends: keys from one, the line drawn on the other. Output
  // into a pipe or a file gets plain lines, as input from one does.
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    return nullptr;
  }
  return std::make_unique<LibeditInput>(settings);
}

} // namespace hostsim::cli
