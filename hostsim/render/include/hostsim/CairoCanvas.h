// The canvas backend that paints a frame into an image, to be saved as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "hostsim/Canvas.h"

namespace hostsim {

// The painted pixels, as a window shows them: rows of 32-bit native-endian words, 0x00RRGGBB.
struct PixelView {
  const std::uint8_t *data = nullptr;
  // Bytes from one row to the next.
  std::int32_t stride = 0;
  Vector2 size;
};

// A frame that cannot be painted or written: the message says why.
class RenderError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Paints filled boxes (blended by their alpha) and text over a neutral backdrop that stands in
// for the game's picture. Positions stay fractional; text scales apply.
class CairoCanvas final : public Canvas {
public:
  // Throws RenderError, naming the size, for one no image can have: a side below 1 or above
  // 32767 pixels.
  explicit CairoCanvas(Vector2 size);
  ~CairoCanvas() override;

  [[nodiscard]] Vector2 size() override;
  void setColor(Color color) override;
  void setPosition(Vector2F position) override;
  void fillBox(Vector2F boxSize) override;
  void drawString(std::string_view text, float xScale, float yScale) override;

  // Paints the backdrop over everything, so that one canvas can take frame after frame.
  void clear();
  // The frame painted so far; valid until the next drawing call.
  [[nodiscard]] PixelView pixels() const;

  // Throws RenderError with the reason when the file cannot be written.
  void writePng(const std::filesystem::path &file) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace hostsim
