// The drawing surface the host hands a drawable each frame.
#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperStructs.h"

// Valid only during the drawable call it was handed to. Drawing is stateful: `SetColor` and
// `SetPosition` apply to the `FillBox` and `DrawString` calls that follow them.
class PLUGINSDK_API CanvasWrapper {
public:
  CanvasWrapper(const CanvasWrapper &other) noexcept;
  CanvasWrapper(CanvasWrapper &&other) noexcept;
  CanvasWrapper &operator=(const CanvasWrapper &other) noexcept;
  CanvasWrapper &operator=(CanvasWrapper &&other) noexcept;
  ~CanvasWrapper();

  // Width (X) and height (Y) of the canvas in whole pixels.
  [[nodiscard]] Vector2 GetSize() const;
  // The colour of the drawing calls that follow, 0..255 per channel.
  void SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
  // Where the next box or text goes: pixels from the top left, y downwards.
  void SetPosition(Vector2F position);
  // A filled rectangle of `size` at the position, in the colour.
  void FillBox(Vector2F size);
  // `text` at the position, in the colour, scaled across by `xScale` and down by `yScale`.
  void DrawString(std::string text, float xScale, float yScale);

  // Host side only.
  CanvasWrapper(hostimpl::HostCore *core, hostimpl::CanvasTarget *target) noexcept;

private:
  hostimpl::HostCore *core_ = nullptr;
  hostimpl::CanvasTarget *target_ = nullptr;
};
