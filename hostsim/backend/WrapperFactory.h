// How a host backend makes the wrappers it hands a plug-in, and reads what one refers to: the
// one friend of every wrapper. Private to the backends: the wrappers' constructors are reachable
// from here alone. What a handle's word means is each backend's own.
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

namespace hostimpl {

struct WrapperFactory {
  // A wrapper of class `Wrapper` over `object` of `core`, counted as one of `kind`.
  template <typename Wrapper>
  static Wrapper make(HostCore *core, WrapperKind kind, std::uint64_t object = 0) noexcept {
    return Wrapper(WrapperHandle(core, kind, object));
  }

  template <typename Wrapper>
  static const WrapperHandle &handleOf(const Wrapper &wrapper) noexcept {
    return wrapper.handle_;
  }
  static const WrapperHandle &handleOf(const ActorWrapper &wrapper) noexcept {
    return wrapper.handle_;
  }
};

} // namespace hostimpl
