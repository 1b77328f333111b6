// The state of the game in progress.
#pragma once

#include <utility>

#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/BallWrapper.h"
#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

// Got from `GameWrapper::GetCurrentGameState`; valid only during the call in which it was
// obtained.
class ServerWrapper : public ActorWrapper {
public:
  // [the call that got it] The game's ball; its `operator bool` is false when the game state is
  // not live or the game has no ball.
  [[nodiscard]] PLUGINSDK_API BallWrapper GetBall() const;

private:
  friend struct hostimpl::WrapperFactory;
  explicit ServerWrapper(hostimpl::WrapperHandle handle) noexcept
      : ActorWrapper(std::move(handle)) {}
};
