// How a fuzz target reports a mismatch: it names what differed and aborts, which libFuzzer
// records as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace velorim::fuzzing {

[[noreturn]] inline void mismatch(const std::string &what) {
  std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
  std::abort();
}

// `what` is a text or a callable that makes one; the text is only made when the check fails,
// so that passing checks cost the fuzzer nothing.
template <typename What> void require(bool holds, const What &what) {
  if (!holds) {
    if constexpr (std::is_invocable_v<What>) {
      mismatch(what());
    } else {
      mismatch(std::string(what));
    }
  }
}

} // namespace velorim::fuzzing
