// The cairo canvas backend: paints a frame's boxes and text over a pitch-like backdrop.
#include "hostsim/CairoCanvas.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

namespace hostsim {

namespace {

// The largest side cairo's image surfaces accept.
constexpr std::int32_t MaxSide = 32767;

// The layout the plug-ins draw for assumes 7 px per character at scale 1; the font size is
// measured to give exactly that (about 11.6 px for DejaVu Sans Mono).
constexpr const char *FontFamily = "DejaVu Sans Mono";
constexpr double CharacterWidth = 7.0;
constexpr double MeasuringSize = 100.0;

struct SurfaceDeleter {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t *context) const { cairo_destroy(context); }
};

std::string sizeText(Vector2 size) {
  return std::to_string(size.X) + "x" + std::to_string(size.Y);
}

// A muted pitch: darker at the top, lighter towards the camera, with broad mown stripes. Dull
// enough that black boxes at 150 alpha still read as dark and green ones as green.
void paintBackdrop(cairo_t *context, Vector2 size) {
  const double width = size.X;
  const double height = size.Y;
  cairo_pattern_t *gradient = cairo_pattern_create_linear(0.0, 0.0, 0.0, height);
  cairo_pattern_add_color_stop_rgb(gradient, 0.0, 58 / 255.0, 84 / 255.0, 66 / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1.0, 92 / 255.0, 122 / 255.0, 96 / 255.0);
  cairo_set_source(context, gradient);
  cairo_paint(context);
  cairo_pattern_destroy(gradient);

  constexpr int Stripes = 12;
  const double stripe = width / Stripes;
  cairo_set_source_rgba(context, 1.0, 1.0, 1.0, 0.05);
  for (int index = 1; index < Stripes; index += 2) {
    cairo_rectangle(context, index * stripe, 0.0, stripe, height);
  }
  cairo_fill(context);
}

// Cairo refuses a whole context over one malformed UTF-8 string, which would blank the rest of
// the frame; a byte that does not start a well-formed sequence is drawn as '?' instead.
void copyValidUtf8(std::string_view text, std::string &out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t codePoint = 0;
    if (lead < 0x80U) {
      length = 1;
      codePoint = lead;
    } else if ((lead & 0xE0U) == 0xC0U) {
      length = 2;
      minimum = 0x80;
      codePoint = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
      length = 3;
      minimum = 0x800;
      codePoint = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
      length = 4;
      minimum = 0x10000;
      codePoint = lead & 0x07U;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0U) == 0x80U;
      codePoint = (codePoint << 6U) | (next & 0x3FU);
    }
    valid = valid && codePoint >= minimum && codePoint <= 0x10FFFF &&
            !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    // cairo takes C strings: a NUL would end the text early, so it is replaced as well.
    if (!valid || codePoint == 0) {
      out.push_back('?');
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
}

cairo_status_t writeToFile(void *closure, const unsigned char *data, unsigned int length) {
  auto *file = static_cast<std::FILE *>(closure);
  return std::fwrite(data, 1, length, file) == length ? CAIRO_STATUS_SUCCESS
                                                      : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

struct CairoCanvas::Impl {
  Vector2 size;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
  std::unique_ptr<cairo_t, ContextDeleter> context;
  Color color;
  Vector2F position;
  // The distance from the text's top to its baseline at scale 1: the game draws a string with
  // the position as its top-left corner, cairo from the baseline.
  double ascent = 0.0;
  // Reused between strings, so that a frame's text costs no allocation once it has grown.
  std::string text;
};

CairoCanvas::CairoCanvas(Vector2 size) : impl_(std::make_unique<Impl>()) {
  if (size.X < 1 || size.Y < 1 || size.X > MaxSide || size.Y > MaxSide) {
    throw RenderError("cannot paint a canvas of " + sizeText(size) +
                      ": each side must be 1 to 32767 pixels");
  }
  impl_->size = size;
  impl_->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.X, size.Y));
  if (const cairo_status_t status = cairo_surface_status(impl_->surface.get());
      status != CAIRO_STATUS_SUCCESS) {
    throw RenderError("cannot paint a canvas of " + sizeText(size) + ": " +
                      cairo_status_to_string(status));
  }
  impl_->context.reset(cairo_create(impl_->surface.get()));
  cairo_t *context = impl_->context.get();
  if (const cairo_status_t status = cairo_status(context); status != CAIRO_STATUS_SUCCESS) {
    throw RenderError(std::string("cannot paint: ") + cairo_status_to_string(status));
  }

  paintBackdrop(context, size);

  // Unhinted metrics, so that advances scale exactly and fractional positions stay fractional.
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(context, options);
  cairo_font_options_destroy(options);
  cairo_select_font_face(context, FontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);

  cairo_set_font_size(context, MeasuringSize);
  cairo_text_extents_t digit{};
  cairo_text_extents(context, "0", &digit);
  if (!(digit.x_advance > 0.0)) {
    throw RenderError(std::string("cannot paint text: font '") + FontFamily + "' has no width");
  }
  cairo_set_font_size(context, MeasuringSize * CharacterWidth / digit.x_advance);
  cairo_font_extents_t font{};
  cairo_font_extents(context, &font);
  impl_->ascent = font.ascent;
  impl_->text.reserve(64);
}

CairoCanvas::~CairoCanvas() = default;

Vector2 CairoCanvas::size() {
  return impl_->size;
}

void CairoCanvas::setColor(Color color) {
  impl_->color = color;
}

void CairoCanvas::setPosition(Vector2F position) {
  impl_->position = position;
}

namespace {

void useColor(cairo_t *context, Color color) {
  cairo_set_source_rgba(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                        color.alpha / 255.0);
}

bool finite(Vector2F value) {
  return std::isfinite(value.X) && std::isfinite(value.Y);
}

} // namespace

void CairoCanvas::fillBox(Vector2F boxSize) {
  // A box of no area, or one nobody can place, paints nothing.
  if (!finite(impl_->position) || !finite(boxSize) || !(boxSize.X > 0.0F) || !(boxSize.Y > 0.0F)) {
    return;
  }
  cairo_t *context = impl_->context.get();
  useColor(context, impl_->color);
  cairo_rectangle(context, static_cast<double>(impl_->position.X),
                  static_cast<double>(impl_->position.Y), static_cast<double>(boxSize.X),
                  static_cast<double>(boxSize.Y));
  cairo_fill(context);
}

void CairoCanvas::drawString(std::string_view text, float xScale, float yScale) {
  // A zero scale would leave cairo with a matrix it cannot invert, and the context refusing
  // everything after it.
  if (text.empty() || !finite(impl_->position) || !std::isfinite(xScale) ||
      !std::isfinite(yScale) || xScale == 0.0F || yScale == 0.0F) {
    return;
  }
  copyValidUtf8(text, impl_->text);
  cairo_t *context = impl_->context.get();
  cairo_save(context);
  cairo_translate(context, static_cast<double>(impl_->position.X),
                  static_cast<double>(impl_->position.Y));
  cairo_scale(context, static_cast<double>(xScale), static_cast<double>(yScale));
  cairo_move_to(context, 0.0, impl_->ascent);
  useColor(context, impl_->color);
  cairo_show_text(context, impl_->text.c_str());
  cairo_restore(context);
}

void CairoCanvas::clear() {
  paintBackdrop(impl_->context.get(), impl_->size);
}

PixelView CairoCanvas::pixels() const {
  cairo_surface_t *surface = impl_->surface.get();
  cairo_surface_flush(surface);
  return {cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
          impl_->size};
}

void CairoCanvas::writePng(const std::filesystem::path &file) const {
  const std::string name = file.string();
  if (const cairo_status_t status = cairo_status(impl_->context.get());
      status != CAIRO_STATUS_SUCCESS) {
    throw RenderError("cannot write PNG '" + name +
                      "': the frame failed to paint: " + cairo_status_to_string(status));
  }
  cairo_surface_flush(impl_->surface.get());

  std::FILE *out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) {
    throw RenderError("cannot write PNG '" + name +
                      "': " + std::error_code(errno, std::generic_category()).message());
  }
  const cairo_status_t written =
      cairo_surface_write_to_png_stream(impl_->surface.get(), writeToFile, out);
  const bool closed = std::fclose(out) == 0;
  if (written != CAIRO_STATUS_SUCCESS || !closed) {
    // Only a half-written image file goes; a device or pipe named as the output stays.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) {
      std::filesystem::remove(file, ignored);
    }
    throw RenderError("cannot write PNG '" + name + "': " +
                      (written != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(written)
                                                       : "the file could not be completed"));
  }
}

} // namespace hostsim
