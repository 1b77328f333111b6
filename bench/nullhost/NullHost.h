// The null host: a build of the host library whose operations do the least a host can, so that
// what a benchmark measures above it is the plug-in's own work. A canvas call stores nothing, a
// variable write keeps the text, "writeconfig" and every other console line return at once, a
// log line is dropped. Registrations are kept, because a host has to call them later; wrappers
// are plain values that count nothing.
//
// This is the driver's side of it, for the benchmarks only. Like the simulated host's library
// it is named `pluginsdk`, so a module loaded into a process that runs on the null host binds
// to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/WrapperStructs.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

namespace nullhost {

// One canvas call, as `NullHost::recordFrame` keeps it.
struct CanvasCall {
  enum class Op : std::uint8_t { GetSize, SetColor, SetPosition, FillBox, DrawString };
  Op op = Op::GetSize;
  std::uint8_t color[4] = {0, 0, 0, 0}; // SetColor: red, green, blue, alpha
  Vector2F vector;                      // SetPosition, FillBox
  std::string text;                     // DrawString
  float xScale = 0.0F;
  float yScale = 0.0F;
};

class NullHost {
public:
  NullHost();
  NullHost(const NullHost &) = delete;
  NullHost &operator=(const NullHost &) = delete;
  // Wrappers a plug-in keeps past the host may still be destroyed, never used.
  ~NullHost();

  // The handles a host fills into a plug-in before `onLoad`; every call shares the same object.
  [[nodiscard]] std::shared_ptr<CVarManagerWrapper> consoleHandle() const;
  [[nodiscard]] std::shared_ptr<GameWrapper> gameHandle() const;

  void setInGame(bool inGame);
  void setGameStateValid(bool valid);
  void setBallValid(bool valid);
  void setBallVelocity(Vector velocity);

  // Runs every timed step set so far, in the order they were set; the null host has no clock,
  // so a step is due as soon as the driver says. Steps set while these run wait for the next call.
  std::size_t runTimeouts();
  // Runs every drawable once on a canvas of `size` that stores nothing.
  void drawFrame(Vector2 size);
  // The same frame, keeping every call: for a driver that needs to know what was drawn. The
  // recording is outside any timing; a frame drawn with `drawFrame` only tests that it is off.
  [[nodiscard]] std::vector<CanvasCall> recordFrame(Vector2 size);

  [[nodiscard]] std::optional<std::string> variableValue(std::string_view name) const;
  // Hooks, drawables, commands and pending timed steps.
  [[nodiscard]] std::size_t registrations() const;
  void dropPluginRegistrations();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace nullhost
