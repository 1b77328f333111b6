// A PNG read back from disk for pixel checks, and the colour arithmetic the checks compare with.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/Canvas.h"

namespace velorim::testing {

using Rgb = std::array<int, 3>;

// `colour` blended over `below` by its alpha, as a frame is painted.
Rgb over(Rgb below, hostsim::Color colour);
// Whether every channel of `actual` is within `tolerance` of `expected`.
bool near(Rgb actual, Rgb expected, int tolerance);

// Pixels that tell text from what is under it, within a rectangle.
struct InkBounds {
  int left = 0;
  int top = 0;
  int right = 0; // one past the last inked column
  int bottom = 0;
  [[nodiscard]] double centreX() const { return (left + right) / 2.0; }
  [[nodiscard]] double centreY() const { return (top + bottom) / 2.0; }
};

class PngImage {
public:
  // Fails the current test (and gives an empty image) when the file cannot be read.
  explicit PngImage(const std::filesystem::path &file);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] Rgb at(int x, int y) const;
  // The bounds of the pixels in [left, right) × [top, bottom) whose channels all lie above
  // `threshold`: light text on a darker ground. Empty when none do.
  [[nodiscard]] std::optional<InkBounds> lightInk(int left, int top, int right, int bottom,
                                                  int threshold) const;

private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

} // namespace velorim::testing
