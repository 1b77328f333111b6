// Where a frame's drawing goes. The host hands the plug-in a `CanvasWrapper` over one of these
// backends for each frame it draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/WrapperStructs.h"
#include "hostsim/Export.h"

namespace hostsim {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
  friend bool operator==(const Color &, const Color &) = default;
};

// A drawing backend. The host calls it for each canvas operation the plug-in makes, in order.
class HOSTSIM_API Canvas {
public:
  Canvas() = default;
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  virtual ~Canvas() = default;

  // Not const: a backend may record that it was asked.
  [[nodiscard]] virtual Vector2 size() = 0;
  virtual void setColor(Color color) = 0;
  virtual void setPosition(Vector2F position) = 0;
  virtual void fillBox(Vector2F boxSize) = 0;
  virtual void drawString(std::string_view text, float xScale, float yScale) = 0;
};

// Keeps every call, for tests to compare.
class HOSTSIM_API RecordingCanvas final : public Canvas {
public:
  enum class Op : std::uint8_t { GetSize, SetColor, SetPosition, FillBox, DrawString };
  struct Call {
    Op op = Op::SetColor;
    Color color;      // SetColor
    Vector2F vector;  // SetPosition, FillBox
    std::string text; // DrawString
    float xScale = 0.0F;
    float yScale = 0.0F;
  };

  explicit RecordingCanvas(Vector2 size) : size_(size) {}

  [[nodiscard]] Vector2 size() override;
  void setSize(Vector2 size) { size_ = size; }
  void setColor(Color color) override;
  void setPosition(Vector2F position) override;
  void fillBox(Vector2F boxSize) override;
  void drawString(std::string_view text, float xScale, float yScale) override;

  [[nodiscard]] const std::vector<Call> &calls() const { return calls_; }
  void clear() { calls_.clear(); }

private:
  Vector2 size_;
  std::vector<Call> calls_;
};

// Draws nothing: for benchmarks, where only the plug-in's own cost should show.
class HOSTSIM_API NullCanvas final : public Canvas {
public:
  explicit NullCanvas(Vector2 size) : size_(size) {}
  [[nodiscard]] Vector2 size() override { return size_; }
  void setColor(Color /*color*/) override {}
  void setPosition(Vector2F /*position*/) override {}
  void fillBox(Vector2F /*boxSize*/) override {}
  void drawString(std::string_view /*text*/, float /*xScale*/, float /*yScale*/) override {}

private:
  Vector2 size_;
};

} // namespace hostsim
