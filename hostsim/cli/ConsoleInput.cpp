// The console's lines read from a stream on a reader thread, handed over one by one.
#include "ConsoleInput.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace hostsim::cli {

namespace {

class StreamConsoleInput final : public ConsoleInput {
public:
  explicit StreamConsoleInput(std::istream &in)
      : in_(in), tie_(in.tie(nullptr)), shared_(std::make_shared<Shared>()) {
    // The reader owns the stream from here on; the console flushes its own prompt, so the
    // stream's tie (standard input's flush of standard output) is dropped rather than run from
    // the reader thread.
    reader_ = std::thread([shared = shared_, &in] {
      std::string line;
      while (std::getline(in, line)) {
        const std::lock_guard lock(shared->mutex);
        shared->lines.push_back(std::move(line));
        shared->changed.notify_one();
        line.clear();
      }
      const std::lock_guard lock(shared->mutex);
      shared->ended = true;
      shared->changed.notify_one();
    });
  }
  StreamConsoleInput(const StreamConsoleInput &) = delete;
  StreamConsoleInput &operator=(const StreamConsoleInput &) = delete;

  ~StreamConsoleInput() override {
    bool ended = false;
    {
      const std::lock_guard lock(shared_->mutex);
      ended = shared_->ended;
    }
    if (ended) {
      reader_.join();
      in_.tie(tie_);
    } else {
      // A console left before its input ended (the process is closing): a read cannot be
      // called off, so the reader keeps what it shares and ends with the process.
      reader_.detach();
    }
  }

  Wait waitForLine(std::optional<Deadline> deadline, std::string &line) override {
    std::unique_lock lock(shared_->mutex);
    const auto ready = [this] { return !shared_->lines.empty() || shared_->ended; };
    if (deadline) {
      if (!shared_->changed.wait_until(lock, *deadline, ready)) {
        return Wait::Deadline;
      }
    } else {
      shared_->changed.wait(lock, ready);
    }
    if (shared_->lines.empty()) {
      return Wait::End;
    }
    line = std::move(shared_->lines.front());
    shared_->lines.pop_front();
    return Wait::Line;
  }

private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;
    bool ended = false;
  };

  std::istream &in_;
  std::ostream *tie_;
  std::shared_ptr<Shared> shared_;
  std::thread reader_;
};

} // namespace

ConsoleRequest consoleRequest(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) {
    return ConsoleRequest::None;
  }
  line.remove_prefix(start);
  line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
  if (line == "help") {
    return ConsoleRequest::Help;
  }
  if (line == "exit" || line == "quit") {
    return ConsoleRequest::Exit;
  }
  return ConsoleRequest::None;
}

std::unique_ptr<ConsoleInput> streamConsoleInput(std::istream &in) {
  return std::make_unique<StreamConsoleInput>(in);
}

} // namespace hostsim::cli
