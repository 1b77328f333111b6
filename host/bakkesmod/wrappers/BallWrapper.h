// The ball of the current game.
#pragma once

#include <utility>

#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

// Got from `ServerWrapper::GetBall`; valid only during the call in which it was obtained.
class BallWrapper : public ActorWrapper {
private:
  friend struct hostimpl::WrapperFactory;
  explicit BallWrapper(hostimpl::WrapperHandle handle) noexcept : ActorWrapper(std::move(handle)) {}
};
