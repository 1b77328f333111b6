// The drawing surface the host hands a drawable each frame.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperHandle.h"
#include "bakkesmod/wrappers/WrapperStructs.h"

// Valid only during the drawable call it was handed to: a copy kept past that frame draws
// nothing. Drawing is stateful: `SetColor` and `SetPosition` apply to the `FillBox` and
// `DrawString` calls that follow them.
class CanvasWrapper {
public:
  // [any time]
  PLUGINSDK_API CanvasWrapper(const CanvasWrapper &other) noexcept;
  PLUGINSDK_API CanvasWrapper(CanvasWrapper &&other) noexcept;
  PLUGINSDK_API CanvasWrapper &operator=(const CanvasWrapper &other) noexcept;
  PLUGINSDK_API CanvasWrapper &operator=(CanvasWrapper &&other) noexcept;
  PLUGINSDK_API ~CanvasWrapper();

  // [inside a drawable only] Width (X) and height (Y) of the canvas in whole pixels.
  [[nodiscard]] PLUGINSDK_API Vector2 GetSize() const;
  // [inside a drawable only] The colour of the drawing calls that follow, 0..255 per channel.
  PLUGINSDK_API void SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t alpha);
  // [inside a drawable only] Where the next box or text goes: pixels from the top left, y
  // downwards.
  PLUGINSDK_API void SetPosition(Vector2F position);
  // [inside a drawable only] A filled rectangle of `size` at the position, in the colour.
  PLUGINSDK_API void FillBox(Vector2F size);
  // [inside a drawable only] `text` at the position, in the colour, scaled across by `xScale`
  // and down by `yScale`.
  PLUGINSDK_API void DrawString(std::string text, float xScale, float yScale);

private:
  friend struct hostimpl::WrapperFactory;
  explicit CanvasWrapper(hostimpl::WrapperHandle handle) noexcept : handle_(std::move(handle)) {}

  hostimpl::WrapperHandle handle_;
};
