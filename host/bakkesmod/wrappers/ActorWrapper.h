// A game object, as the host hands it to a plug-in for the length of one call.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperStructs.h"

// Base of every game-object wrapper. A plug-in gets these by value from a host query, tests
// them with `operator bool` and drops them before it returns to the host.
class PLUGINSDK_API ActorWrapper {
public:
  ActorWrapper(const ActorWrapper &other) noexcept;
  ActorWrapper(ActorWrapper &&other) noexcept;
  ActorWrapper &operator=(const ActorWrapper &other) noexcept;
  ActorWrapper &operator=(ActorWrapper &&other) noexcept;
  ~ActorWrapper();

  // True when the wrapper refers to a live object.
  [[nodiscard]] explicit operator bool() const;
  // The object's velocity in game units per second; zero for a wrapper that refers to nothing.
  [[nodiscard]] Vector GetVelocity() const;

  // Host side only: an object of `kind` that was live (or not) when the host handed it out.
  ActorWrapper(hostimpl::HostCore *core, std::uint32_t kind, bool live) noexcept;

protected:
  [[nodiscard]] hostimpl::HostCore *core() const noexcept { return core_; }
  [[nodiscard]] bool live() const noexcept { return live_; }

private:
  hostimpl::HostCore *core_ = nullptr;
  std::uint32_t kind_ = 0;
  bool live_ = false;
};
