// The game: its events, frames, timers and the state of play.
#pragma once

#include <functional>
#include <string>

#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/ServerWrapper.h"

// The host hands a plug-in one of these, inside a shared handle, before `onLoad`. Every
// callable registered here is kept by the host and run on its thread, one at a time, until the
// host unloads the plug-in; the host drops them all before it releases the plug-in object.
class PLUGINSDK_API GameWrapper {
public:
  using EventHandler = std::function<void(std::string)>;
  using DrawableHandler = std::function<void(CanvasWrapper)>;
  using TimeoutHandler = std::function<void(GameWrapper *)>;

  GameWrapper(const GameWrapper &other) noexcept;
  GameWrapper(GameWrapper &&other) noexcept;
  GameWrapper &operator=(const GameWrapper &other) noexcept;
  GameWrapper &operator=(GameWrapper &&other) noexcept;
  ~GameWrapper();

  // `handler` runs with the event's name each time the game raises the event `eventName`.
  void HookEvent(std::string eventName, EventHandler handler);
  // `handler` runs once for every frame the host draws.
  void RegisterDrawable(DrawableHandler handler);
  // `handler` runs once, `seconds` after this call on the host's clock.
  void SetTimeout(TimeoutHandler handler, float seconds);
  // True while the player is in a game.
  [[nodiscard]] bool IsInGame() const;
  // The game in progress; its `operator bool` is false when there is no valid game state.
  [[nodiscard]] ServerWrapper GetCurrentGameState() const;

  // Host side only.
  explicit GameWrapper(hostimpl::HostCore *core) noexcept;

private:
  hostimpl::HostCore *core_ = nullptr;
};
