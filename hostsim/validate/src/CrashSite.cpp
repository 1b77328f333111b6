// Where a check is, kept as the line a crash handler writes: prepared at every step, so that
// the handler only writes bytes that are already there.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <csignal>

#include "hostsim/Host.h"
#include "hostsim/validator/Check.h"
#include "hostsim/validator/ChildJob.h"

namespace hostsim::validate {

namespace {

constexpr std::string_view CrashedAt = "crashed at ";
constexpr std::size_t LineSize = 256;

struct PreparedLine {
  std::array<char, LineSize> bytes{};
  std::size_t length = 0;
};

// Two lines, one written while the other is shown, so that a crash in the middle of a note
// still finds a whole one.
std::array<PreparedLine, 2> lines;
std::atomic<int> shown{-1};

} // namespace

void noteStepForCrashReport(std::int64_t step, std::string_view what) noexcept {
  const int next = shown.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  PreparedLine &line = lines.at(static_cast<std::size_t>(next));
  char *out = line.bytes.data();
  char *const end = out + LineSize - 1;
  out = std::copy(CrashedAt.begin(), CrashedAt.end(), out);
  out = std::to_chars(out, end, step).ptr;
  *out++ = ' ';
  // A line of its own: the note's newlines would end it early.
  for (const char c : what.substr(0, static_cast<std::size_t>(end - out))) {
    *out++ = c == '\n' || c == '\r' ? ' ' : c;
  }
  line.length = static_cast<std::size_t>(out - line.bytes.data());
  shown.store(next, std::memory_order_release);
}

std::string_view preparedCrashLine() noexcept {
  // Made here, when asked, of parts that were all made before: copying is all it does.
  static std::array<char, 2 * LineSize> whole{};
  const int which = shown.load(std::memory_order_acquire);
  if (which < 0) {
    return {};
  }
  const PreparedLine &line = lines.at(static_cast<std::size_t>(which));
  char *out = std::copy_n(line.bytes.data(), line.length, whole.data());
  const std::string_view call = pluginCallUnderWay();
  if (!call.empty()) {
    constexpr std::string_view During = ", during ";
    out = std::copy(During.begin(), During.end(), out);
    out = std::copy_n(call.begin(), std::min<std::size_t>(call.size(), LineSize - 16), out);
  }
  *out++ = '\n';
  return {whole.data(), static_cast<std::size_t>(out - whole.data())};
}

std::optional<std::pair<std::int64_t, std::string>> readCrashLine(std::string_view line) {
  if (line.substr(0, CrashedAt.size()) != CrashedAt) {
    return std::nullopt;
  }
  line.remove_prefix(CrashedAt.size());
  std::int64_t step = 0;
  const auto [ptr, error] = std::from_chars(line.data(), line.data() + line.size(), step);
  if (error != std::errc() || ptr == line.data() + line.size() || *ptr != ' ') {
    return std::nullopt;
  }
  return std::pair{step, std::string(ptr + 1, line.data() + line.size())};
}

} // namespace hostsim::validate
