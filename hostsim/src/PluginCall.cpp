// What the host is calling the plug-in for, prepared as text before each call, so that a crash
// handler only writes bytes that are already there.
#include "PluginCall.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace hostimpl {

namespace {

constexpr std::size_t TextSize = 192;
// Calls inside calls (a frame drawn from a hook) deeper than this keep the outermost ones' texts.
constexpr int Depth = 4;

struct Prepared {
  std::array<char, TextSize> bytes{};
  std::size_t length = 0;
};

std::array<Prepared, Depth> calls;
std::atomic<int> depth{0};

} // namespace

PluginCallNote::PluginCallNote(std::string_view what, std::string_view name) noexcept
    : depth_(depth.load(std::memory_order_relaxed)) {
  if (depth_ < Depth) {
    Prepared &call = calls.at(static_cast<std::size_t>(depth_));
    char *out = call.bytes.data();
    char *const end = out + TextSize - 1;
    out = std::copy_n(what.begin(), std::min<std::size_t>(what.size(), TextSize / 2), out);
    if (!name.empty()) {
      *out++ = ' ';
      *out++ = '"';
      const std::size_t room = static_cast<std::size_t>(end - out) - 1;
      out = std::copy_n(name.begin(), std::min(name.size(), room), out);
      *out++ = '"';
    }
    call.length = static_cast<std::size_t>(out - call.bytes.data());
  }
  depth.store(depth_ + 1, std::memory_order_release);
}

PluginCallNote::~PluginCallNote() {
  depth.store(depth_, std::memory_order_release);
}

std::string PluginCallNote::text() const {
  if (depth_ >= Depth) {
    return "a call into the plug-in";
  }
  const Prepared &call = calls.at(static_cast<std::size_t>(depth_));
  return {call.bytes.data(), call.length};
}

} // namespace hostimpl

namespace hostsim {

std::string_view pluginCallUnderWay() noexcept {
  const int now = std::min(hostimpl::depth.load(std::memory_order_acquire), hostimpl::Depth);
  if (now <= 0) {
    return {};
  }
  const hostimpl::Prepared &call = hostimpl::calls[static_cast<std::size_t>(now - 1)];
  return {call.bytes.data(), call.length};
}

} // namespace hostsim
