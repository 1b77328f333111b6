// The one counted reference every wrapper holds to the host that handed it out.
#pragma once

#include <cstdint>

namespace hostimpl {

// The host's own state behind the wrappers. Each host backend defines it.
struct HostCore;
// The one way a backend makes wrappers and reads what they refer to; each backend defines it.
// A plug-in has no use for it: every constructor it would reach is private.
struct WrapperFactory;

// What a wrapper stands for; a host may count live wrappers by kind.
enum class WrapperKind : std::uint8_t { CVar, Console, Game, Actor, Canvas };

// A reference to the host's core plus one word naming the object inside it (a variable's slot,
// a game object, a frame), whose meaning is the backend's. Copying adds a reference, destroying
// drops one; the core lives until its last reference goes, so a wrapper outliving the host is
// still safe to copy and destroy. Wrappers copy, move and release through this type alone.
//
// Its members are the backend's and are not exported: only the host library calls them, from
// inside the wrappers' own operations.
class WrapperHandle {
public:
  // Refers to nothing.
  WrapperHandle() noexcept = default;
  WrapperHandle(const WrapperHandle &other) noexcept;
  WrapperHandle(WrapperHandle &&other) noexcept;
  WrapperHandle &operator=(const WrapperHandle &other) noexcept;
  WrapperHandle &operator=(WrapperHandle &&other) noexcept;
  ~WrapperHandle();

  [[nodiscard]] HostCore *core() const noexcept { return core_; }
  [[nodiscard]] std::uint64_t object() const noexcept { return object_; }
  [[nodiscard]] WrapperKind kind() const noexcept { return kind_; }

private:
  friend struct WrapperFactory;
  // Adds a reference to `core` when it is not null.
  WrapperHandle(HostCore *core, WrapperKind kind, std::uint64_t object) noexcept;

  HostCore *core_ = nullptr;
  std::uint64_t object_ = 0;
  WrapperKind kind_ = WrapperKind::CVar;
};

} // namespace hostimpl
