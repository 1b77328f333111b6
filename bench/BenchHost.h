// The host a benchmark runs on, as the benchmarks drive it. Each benchmark program links one
// backend of it: the simulated host (what a run in hostsim costs) or the null host (what is
// left is the plug-in's own cost). The benchmarks themselves reach the host only through this
// and the wrappers of the host interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/WrapperStructs.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace velorim::bench {

// Appended to every pair's name: "" on the simulated host, "-null" on the null host.
extern const char HostSuffix[];
// True in the program built on the null host.
extern const bool RunsOnNullHost;

// One canvas call of a recorded frame.
struct DrawCall {
  enum class Op : std::uint8_t { GetSize, SetColor, SetPosition, FillBox, DrawString };
  Op op = Op::GetSize;
  std::uint8_t color[4] = {0, 0, 0, 0}; // SetColor
  Vector2F vector;                      // SetPosition, FillBox
  std::string text;                     // DrawString
  float xScale = 0.0F;
  float yScale = 0.0F;
};

class BenchHost {
public:
  // A host whose console keeps no log.
  BenchHost();
  BenchHost(const BenchHost &) = delete;
  BenchHost &operator=(const BenchHost &) = delete;
  ~BenchHost();

  [[nodiscard]] std::shared_ptr<CVarManagerWrapper> consoleHandle() const;
  [[nodiscard]] std::shared_ptr<GameWrapper> gameHandle() const;

  // In a game, with a valid game state and the ball moving at `velocity`.
  void play(Vector velocity);
  // Lets the plug-in's timed read-back steps run: after this, nothing it writes is held back.
  void runReadBack();
  // Every drawable once, on a canvas of `size` that keeps nothing.
  void drawFrame(Vector2 size);
  // The same frame, recorded.
  [[nodiscard]] std::vector<DrawCall> recordFrame(Vector2 size);

  [[nodiscard]] std::optional<std::string> variableValue(std::string_view name) const;
  void dropPluginRegistrations();

  // One module cycle the way this host loads a plug-in: load the module, check its record,
  // `getPlugin`, fill the handles, then `onLoad` and `onUnload` only when `withPlugin`, drop the
  // registrations, release the host's handle, `deleteMe`, unload. Returns how many
  // registrations the host held before it dropped them; throws when the module is unusable.
  std::size_t cycleModule(const std::filesystem::path &module, bool withPlugin);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace velorim::bench
