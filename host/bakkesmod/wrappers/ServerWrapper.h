// The state of the game in progress.
#pragma once

#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/BallWrapper.h"
#include "bakkesmod/wrappers/HostApi.h"

// Got from `GameWrapper::GetCurrentGameState`; valid only during the call in which it was
// obtained.
class PLUGINSDK_API ServerWrapper : public ActorWrapper {
public:
  using ActorWrapper::ActorWrapper;

  // The game's ball; its `operator bool` is false when the game state is not live or the game
  // has no ball.
  [[nodiscard]] BallWrapper GetBall() const;
};
