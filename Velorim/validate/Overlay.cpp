// The reading of Velorim's overlay and the prediction of its sampler.
#include "Overlay.h"

#include <cmath>
#include <limits>

namespace hostsim::validate {

namespace {

using Op = RecordingCanvas::Op;

std::string describe(const RecordingCanvas::Call &call) {
  switch (call.op) {
  case Op::GetSize:
    return "GetSize";
  case Op::SetColor:
    return "SetColor(" + std::to_string(call.color.red) + "," + std::to_string(call.color.green) +
           "," + std::to_string(call.color.blue) + "," + std::to_string(call.color.alpha) + ")";
  case Op::SetPosition:
    return "SetPosition(" + std::to_string(call.vector.X) + "," + std::to_string(call.vector.Y) +
           ")";
  case Op::FillBox:
    return "FillBox(" + std::to_string(call.vector.X) + "," + std::to_string(call.vector.Y) + ")";
  case Op::DrawString:
    return "DrawString(\"" + call.text + "\")";
  }
  return "?";
}

bool sameColor(const Color &color, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return color == Color{r, g, b, a};
}

} // namespace

// Gives the lowest number if several tiles are highlighted.
std::int32_t OverlayView::highlighted() const {
  for (std::int32_t tile = 0; tile < TileCount; ++tile) {
    if (tiles[static_cast<std::size_t>(tile)].kind == TileLook::Kind::Highlighted) {
      return tile;
    }
  }
  return -1;
}

std::uint8_t unlockedGreen(std::int32_t count) {
  // Worked out in 64 bits because 30 times a large count would overflow 32. Three hits give 165;
  // seven give 45, which is raised to 50; a negative count ends at 255.
  const std::int64_t green = 255 - 30 * static_cast<std::int64_t>(count);
  if (green < 50) {
    return 50;
  }
  return static_cast<std::uint8_t>(green > 255 ? 255 : green);
}

// Walks the frame in its fixed order: one GetSize, six calls for each tile, then four for the
// attempts line. The first call that differs ends the reading and is named in `why`.
std::optional<OverlayView> readOverlay(const std::vector<RecordingCanvas::Call> &calls,
                                       Vector2 size, std::string &why) {
  constexpr std::size_t PerTile = 6;
  // 1 + 6 * 151 + 4 = 911 calls. Testing the total first keeps every index below within the list.
  const std::size_t expected = 1 + PerTile * TileCount + 4;
  if (calls.size() != expected) {
    why = "the overlay frame has " + std::to_string(calls.size()) + " canvas calls, not " +
          std::to_string(expected) + " (151 tiles with labels and the attempts line)";
    return std::nullopt;
  }
  auto wrong = [&](std::size_t index, const std::string &wanted) {
    why = "canvas call " + std::to_string(index) + " is " + describe(calls[index]) + ", expected " +
          wanted;
    return std::nullopt;
  };
  if (calls[0].op != Op::GetSize) {
    return wrong(0, "GetSize");
  }
  // The grid is 26 columns of 50, so 1300 wide and centred. A 1920 x 1080 canvas gives left 310
  // and top 54.
  const float left = (static_cast<float>(size.X) - 1300.0F) * 0.5F;
  const float top = static_cast<float>(size.Y) * 0.05F;
  OverlayView view;
  for (std::int32_t tile = 0; tile < TileCount; ++tile) {
    const std::size_t base = 1 + PerTile * static_cast<std::size_t>(tile);
    const auto &color = calls[base];
    if (color.op != Op::SetColor) {
      return wrong(base, "SetColor of tile " + std::to_string(tile));
    }
    TileLook &look = view.tiles[static_cast<std::size_t>(tile)];
    const Color &c = color.color;
    if (sameColor(c, 0, 0, 0, 150)) {
      look = {TileLook::Kind::Locked, 0};
    } else if (c.red == 0 && c.blue == 0 && c.alpha == 150 && c.green >= 50) {
      look = {TileLook::Kind::Unlocked, c.green};
    } else if (c.red == 255 && c.green == 255 && c.alpha == 220) {
      look = {TileLook::Kind::Highlighted, c.blue};
    } else {
      return wrong(base,
                   "a locked, unlocked or highlighted colour for tile " + std::to_string(tile));
    }
    const std::int32_t column = tile % 26;
    const std::int32_t row = tile / 26;
    // Compared exactly below, so these sums must round as the plug-in's do. Tile 150 is column 20,
    // row 5: at 1920 x 1080 that is x 1310, y 304.
    const float x = static_cast<float>(column) * 50.0F + left;
    const float y = static_cast<float>(row) * 50.0F + top;
    const auto &position = calls[base + 1];
    if (position.op != Op::SetPosition || position.vector.X != x || position.vector.Y != y) {
      return wrong(base + 1, "SetPosition(" + std::to_string(x) + "," + std::to_string(y) +
                                 ") for tile " + std::to_string(tile));
    }
    const auto &box = calls[base + 2];
    if (box.op != Op::FillBox || box.vector.X != 48.0F || box.vector.Y != 48.0F) {
      return wrong(base + 2, "FillBox(48,48)");
    }
    if (calls[base + 3].op != Op::SetColor ||
        !sameColor(calls[base + 3].color, 255, 255, 255, 220)) {
      return wrong(base + 3,
                   "SetColor(255,255,255,220) for the label of tile " + std::to_string(tile));
    }
    // Only the kind of call is tested here; the label's coordinates are left open.
    if (calls[base + 4].op != Op::SetPosition) {
      return wrong(base + 4, "SetPosition for the label of tile " + std::to_string(tile));
    }
    const auto &label = calls[base + 5];
    if (label.op != Op::DrawString || label.text != std::to_string(tile)) {
      return wrong(base + 5, "DrawString(\"" + std::to_string(tile) + "\")");
    }
  }
  const std::size_t tail = 1 + PerTile * TileCount;
  if (calls[tail].op != Op::SetColor || !sameColor(calls[tail].color, 255, 255, 255, 255)) {
    return wrong(tail, "SetColor(255,255,255,255) for the attempts line");
  }
  if (calls[tail + 1].op != Op::GetSize) {
    return wrong(tail + 1, "GetSize");
  }
  if (calls[tail + 2].op != Op::SetPosition) {
    return wrong(tail + 2, "SetPosition for the attempts line");
  }
  const auto &attempts = calls[tail + 3];
  constexpr std::string_view Prefix = "Attempts: ";
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  if (attempts.op != Op::DrawString || attempts.text.rfind(Prefix, 0) != 0) {
    return wrong(tail + 3, "DrawString(\"Attempts: N\")");
  }
  const std::string number = attempts.text.substr(Prefix.size());
  // stoll stops at the first character it can't use, so "12x" leaves `used` at 2 of 3 and is
  // refused. A failed conversion sets it to 0, which would equal the length of an empty text,
  // hence the separate test for that.
  std::size_t used = 0;
  try {
    view.attempts = std::stoll(number, &used);
  } catch (const std::exception &) {
    used = 0;
  }
  if (number.empty() || used != number.size()) {
    return wrong(tail + 3, "an attempts line with a number");
  }
  return view;
}

// The order of the additions matters, since single-precision sums round differently when
// regrouped. A velocity of 1000 along x gives about 36, and a component that is not a number
// carries through to the result.
float sampledKph(Vector velocity) {
  // The sampler's own order of operations, each rounded to single precision.
  const float xx = velocity.X * velocity.X;
  const float yy = velocity.Y * velocity.Y;
  float sum = xx + yy;
  const float zz = velocity.Z * velocity.Z;
  sum = sum + zz;
  const float root = std::sqrt(sum);
  return root * 0.036F;
}

std::int32_t tileFor(float kph) {
  // Halfway cases away from zero, worked out in double, where adding one half to a float is
  // exact: an independent reading, and one that does not lean on the run-time's roundf, which
  // MinGW's rounds the largest float below 0.5 up to 1.
  const double magnitude = std::floor(std::fabs(static_cast<double>(kph)) + 0.5);
  const double rounded = std::copysign(magnitude, static_cast<double>(kph));
  // Written as a negated range so that NaN, which fails both comparisons, also gives -1 and never
  // reaches the cast. 150.4 is still tile 150, but 150.5 rounds to 151 and has none; -0.3 rounds
  // to minus zero and counts as tile 0.
  if (!(rounded >= 0.0 && rounded <= 150.0)) {
    return -1;
  }
  return static_cast<std::int32_t>(rounded);
}

std::optional<OverlayView> look(Rig &rig, std::string &why) {
  // The canvas and the reader must share one size, because the expected tile positions are derived
  // from it.
  const Vector2 size{1920, 1080};
  RecordingCanvas canvas(size);
  // The flag is put back after the frame, so a look in the middle of a session doesn't change the
  // game state for what follows.
  const bool wasInGame = rig.host().inGame();
  rig.host().setInGame(true);
  rig.host().drawFrame(canvas);
  rig.host().setInGame(wasInGame);
  return readOverlay(canvas.calls(), size, why);
}

} // namespace hostsim::validate
