// The wrappers' one counted reference to the host core: every copy, move and release of a
// wrapper comes down to these.
#include "bakkesmod/wrappers/WrapperHandle.h"

#include <utility>

#include "HostCore.h"

namespace hostimpl {

WrapperHandle::WrapperHandle(HostCore *core, WrapperKind kind, std::uint64_t object) noexcept
    : core_(core), object_(object), kind_(kind) {
  if (core_ != nullptr) {
    core_->retain(kind_);
  }
}

WrapperHandle::WrapperHandle(const WrapperHandle &other) noexcept
    : WrapperHandle(other.core_, other.kind_, other.object_) {}

WrapperHandle::WrapperHandle(WrapperHandle &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)), object_(std::exchange(other.object_, 0)),
      kind_(other.kind_) {}

WrapperHandle &WrapperHandle::operator=(const WrapperHandle &other) noexcept {
  // The copy takes its reference before the old one goes, so assigning a wrapper to itself, or
  // to a copy holding the core's last other reference, never frees the core in between.
  if (this != &other) {
    WrapperHandle copy(other);
    std::swap(core_, copy.core_);
    std::swap(object_, copy.object_);
    std::swap(kind_, copy.kind_);
  }
  return *this;
}

WrapperHandle &WrapperHandle::operator=(WrapperHandle &&other) noexcept {
  if (this != &other) {
    WrapperHandle taken(std::move(other));
    std::swap(core_, taken.core_);
    std::swap(object_, taken.object_);
    std::swap(kind_, taken.kind_);
  }
  return *this;
}

WrapperHandle::~WrapperHandle() {
  if (core_ != nullptr) {
    core_->release(kind_);
  }
}

} // namespace hostimpl
