// A game object, as the host hands it to a plug-in for the length of one call.
#pragma once

#include <utility>

#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperHandle.h"
#include "bakkesmod/wrappers/WrapperStructs.h"

// Base of every game-object wrapper. A plug-in gets these by value from a host query, tests
// them with `operator bool` and drops them before it returns to the host.
class ActorWrapper {
public:
  // [any time]
  PLUGINSDK_API ActorWrapper(const ActorWrapper &other) noexcept;
  PLUGINSDK_API ActorWrapper(ActorWrapper &&other) noexcept;
  PLUGINSDK_API ActorWrapper &operator=(const ActorWrapper &other) noexcept;
  PLUGINSDK_API ActorWrapper &operator=(ActorWrapper &&other) noexcept;
  PLUGINSDK_API ~ActorWrapper();

  // [the call that got it] True when the wrapper refers to a live object.
  [[nodiscard]] PLUGINSDK_API explicit operator bool() const;
  // [the call that got it] The object's velocity in game units per second; zero for a wrapper
  // that refers to nothing.
  [[nodiscard]] PLUGINSDK_API Vector GetVelocity() const;

private:
  friend struct hostimpl::WrapperFactory;
  friend class BallWrapper;
  friend class ServerWrapper;
  explicit ActorWrapper(hostimpl::WrapperHandle handle) noexcept : handle_(std::move(handle)) {}

  hostimpl::WrapperHandle handle_;
};
