// One console variable, as the host hands it to a plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

// Returned by `CVarManagerWrapper::registerCvar`. A plug-in may keep copies as long as it likes;
// each copy refers to the same variable. A wrapper that refers to no variable (a registration
// the host refused) answers true to `IsNull`, and every other operation on it is a no-op that
// returns an empty or zero value.
class CVarWrapper {
public:
  // [any time] Refers to no variable.
  CVarWrapper() noexcept = default;
  // [any time] Host operations: the host counts every wrapper it hands out until it is destroyed.
  PLUGINSDK_API CVarWrapper(const CVarWrapper &other) noexcept;
  PLUGINSDK_API CVarWrapper(CVarWrapper &&other) noexcept;
  PLUGINSDK_API CVarWrapper &operator=(const CVarWrapper &other) noexcept;
  PLUGINSDK_API CVarWrapper &operator=(CVarWrapper &&other) noexcept;
  PLUGINSDK_API ~CVarWrapper();

  // [any host callback] True when the wrapper refers to no variable.
  [[nodiscard]] PLUGINSDK_API bool IsNull() const;
  // [any host callback] The variable's value as text, exactly as last set.
  [[nodiscard]] PLUGINSDK_API std::string getStringValue() const;
  // [any host callback] The value read as a signed 32-bit integer: text that is no number reads
  // as 0, a number outside the range saturates.
  [[nodiscard]] PLUGINSDK_API std::int32_t getIntValue() const;
  // [any host callback] Replaces the value; the host stores it with its configuration at the
  // next "writeconfig". A variable registered with a minimum or a maximum clamps a number to
  // them and ignores a text that is no number (see `registerCvar`).
  PLUGINSDK_API void setValue(std::string value);

private:
  friend struct hostimpl::WrapperFactory;
  explicit CVarWrapper(hostimpl::WrapperHandle handle) noexcept : handle_(std::move(handle)) {}

  hostimpl::WrapperHandle handle_;
};
