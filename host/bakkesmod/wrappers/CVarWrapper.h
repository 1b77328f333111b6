// One console variable, as the host hands it to a plug-in.
#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/wrappers/HostApi.h"

// Returned by `CVarManagerWrapper::registerCvar`. A plug-in may keep copies as long as it likes;
// each copy refers to the same variable. A wrapper that refers to no variable (a registration
// the host refused) answers true to `IsNull`, and every other operation on it is a no-op that
// returns an empty or zero value.
class PLUGINSDK_API CVarWrapper {
public:
  // Refers to no variable.
  CVarWrapper() noexcept = default;
  // Host operations: the host counts every wrapper it hands out until it is destroyed.
  CVarWrapper(const CVarWrapper &other) noexcept;
  CVarWrapper(CVarWrapper &&other) noexcept;
  CVarWrapper &operator=(const CVarWrapper &other) noexcept;
  CVarWrapper &operator=(CVarWrapper &&other) noexcept;
  ~CVarWrapper();

  // True when the wrapper refers to no variable.
  [[nodiscard]] bool IsNull() const;
  // The variable's value as text, exactly as last set.
  [[nodiscard]] std::string getStringValue() const;
  // The value read as a signed 32-bit integer: text that is no number reads as 0, a number
  // outside the range saturates.
  [[nodiscard]] std::int32_t getIntValue() const;
  // Replaces the value; the host stores it with its configuration at the next "writeconfig".
  void setValue(std::string value);

  // Host side only: a wrapper for variable slot `slot` of `core`.
  CVarWrapper(hostimpl::HostCore *core, std::int32_t slot) noexcept;

private:
  hostimpl::HostCore *core_ = nullptr;
  std::int32_t slot_ = -1;
};
