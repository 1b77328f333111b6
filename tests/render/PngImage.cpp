// Reading a PNG back with cairo, for the renderer's pixel checks.
#include "PngImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace velorim::testing {

// Each channel is above * alpha + under * (1 - alpha), rounded to nearest: 255 at alpha 128 over
// 100 gives 128 + 49.8, so 178.
Rgb over(Rgb below, hostsim::Color colour) {
  const double alpha = colour.alpha / 255.0;
  const auto blend = [alpha](int under, int above) {
    return static_cast<int>(std::lround(above * alpha + under * (1.0 - alpha)));
  };
  return {blend(below[0], colour.red), blend(below[1], colour.green), blend(below[2], colour.blue)};
}

// The tolerance is inclusive: at 2, a channel that is off by 2 passes and one off by 3 does not.
bool near(Rgb actual, Rgb expected, int tolerance) {
  for (std::size_t channel = 0; channel < 3; ++channel) {
    if (std::abs(actual[channel] - expected[channel]) > tolerance) {
      return false;
    }
  }
  return true;
}

PngImage::PngImage(const std::filesystem::path &file) {
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_from_png(file.string().c_str()), &cairo_surface_destroy);
  // On failure cairo returns a surface carrying an error status rather than null, so the status is
  // checked before the surface is used.
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << "cannot read " << file << ": " << cairo_status_to_string(status);
    return;
  }
  const cairo_format_t format = cairo_image_surface_get_format(surface.get());
  // Both formats hold a pixel in 32 bits with red, green and blue at the same bit positions, which
  // the unpacking below relies on.
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
    ADD_FAILURE() << file << " read back in an unexpected pixel format";
    return;
  }
  width_ = cairo_image_surface_get_width(surface.get());
  height_ = cairo_image_surface_get_height(surface.get());
  // Rows are stepped by the stride in bytes, since cairo may pad a row beyond width * 4.
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char *data = cairo_image_surface_get_data(surface.get());
  pixels_.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      std::uint32_t pixel = 0;
      // Copying into an integer reads the native-endian word cairo stores, without an aliasing
      // cast.
      std::memcpy(&pixel,
                  data + static_cast<std::ptrdiff_t>(y) * stride +
                      static_cast<std::ptrdiff_t>(x) * 4,
                  sizeof pixel);
      // The top byte is dropped: 0xFF00C300 becomes {0, 195, 0}.
      pixels_.push_back(Rgb{static_cast<int>((pixel >> 16U) & 0xFFU),
                            static_cast<int>((pixel >> 8U) & 0xFFU),
                            static_cast<int>(pixel & 0xFFU)});
    }
  }
}

Rgb PngImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the " << width_ << "x" << height_
                  << " image";
    // No pixel read from a file has a negative channel, and the failure is already recorded.
    return {-1, -1, -1};
  }
  // Pixels lie row by row: (2, 1) in an image 40 wide is index 42.
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

std::optional<InkBounds> PngImage::lightInk(int left, int top, int right, int bottom,
                                            int threshold) const {
  std::optional<InkBounds> bounds;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const Rgb pixel = at(x, y);
      // One channel at or below the threshold rules a pixel out, so pure red is not light ink.
      if (pixel[0] <= threshold || pixel[1] <= threshold || pixel[2] <= threshold) {
        continue;
      }
      if (!bounds) {
        // Right and bottom are exclusive: a lone pixel at (5, 7) gives {5, 7, 6, 8}, one wide and
        // one high.
        bounds = InkBounds{x, y, x + 1, y + 1};
      }
      bounds->left = std::min(bounds->left, x);
      bounds->top = std::min(bounds->top, y);
      bounds->right = std::max(bounds->right, x + 1);
      bounds->bottom = std::max(bounds->bottom, y + 1);
    }
  }
  return bounds;
}

} // namespace velorim::testing
