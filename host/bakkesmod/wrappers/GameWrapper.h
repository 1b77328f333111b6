// The game: its events, frames, timers and the state of play.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/ServerWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

// The host hands a plug-in one of these, inside a shared handle, before `onLoad`. Every
// callable registered here is kept by the host and run on its thread, one at a time, until the
// host unloads the plug-in; the host drops them all before it releases the plug-in object.
class GameWrapper {
public:
  using EventHandler = std::function<void(std::string)>;
  using DrawableHandler = std::function<void(CanvasWrapper)>;
  using TimeoutHandler = std::function<void(GameWrapper *)>;

  // [any time]
  PLUGINSDK_API GameWrapper(const GameWrapper &other) noexcept;
  PLUGINSDK_API GameWrapper(GameWrapper &&other) noexcept;
  PLUGINSDK_API GameWrapper &operator=(const GameWrapper &other) noexcept;
  PLUGINSDK_API GameWrapper &operator=(GameWrapper &&other) noexcept;
  PLUGINSDK_API ~GameWrapper();

  // [before onUnload returns] `handler` runs with the event's name each time the game raises
  // the event `eventName`. Any name is accepted: a game raises many events; hostsim raises only
  // those its drivers know (hostsim/GameEvents.h) and notes the other hooks at a run's end.
  PLUGINSDK_API void HookEvent(std::string eventName, EventHandler handler);
  // [before onUnload returns] `handler` runs once for every frame the host draws.
  PLUGINSDK_API void RegisterDrawable(DrawableHandler handler);
  // [before onUnload returns] `handler` runs once, `seconds` after this call on the host's
  // clock. A timeout that sets itself again from its own run does so with a delay above zero:
  // at zero it would be due before the host could do anything else.
  PLUGINSDK_API void SetTimeout(TimeoutHandler handler, float seconds);
  // [any host callback] True while the player is in a game.
  [[nodiscard]] PLUGINSDK_API bool IsInGame() const;
  // [any host callback] The game in progress; its `operator bool` is false when there is no
  // valid game state. It, and the ball got from it, are [the call that got it]: kept into a
  // later call they refer to nothing.
  [[nodiscard]] PLUGINSDK_API ServerWrapper GetCurrentGameState() const;

private:
  friend struct hostimpl::WrapperFactory;
  explicit GameWrapper(hostimpl::WrapperHandle handle) noexcept : handle_(std::move(handle)) {}

  hostimpl::WrapperHandle handle_;
};
