// Where a run writes for the person watching it: the output and error streams, and the hook
// that lets a prompt step aside before a line goes out under it.
#pragma once

#include <functional>
#include <ostream>
#include <utility>

namespace hostsim::cli {

class RunOutput {
public:
  RunOutput(std::ostream &out, std::ostream &err) : out_(out), err_(err) {}

  // Called before every line, so that a prompt can step aside.
  void beforeOutput(std::function<void()> hook) { beforeOutput_ = std::move(hook); }
  // The streams, once whatever shows on the terminal has stepped aside.
  std::ostream &out() {
    stepAside();
    return out_;
  }
  std::ostream &err() {
    stepAside();
    return err_;
  }

private:
  void stepAside() const {
    if (beforeOutput_) {
      beforeOutput_();
    }
  }

  std::ostream &out_;
  std::ostream &err_;
  std::function<void()> beforeOutput_;
};

} // namespace hostsim::cli
