// The ball of the current game.
#pragma once

#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/HostApi.h"

// Got from `ServerWrapper::GetBall`; valid only during the call in which it was obtained.
class PLUGINSDK_API BallWrapper : public ActorWrapper {
public:
  using ActorWrapper::ActorWrapper;
};
