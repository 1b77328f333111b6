// The tile grid and the attempts line, drawn over every frame while in a game.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "Velorim.h"

namespace {

constexpr std::int32_t TilesPerRow = 26;
constexpr float CellPitch = 50.0F;
// 26 pitches: the boxes span 2 px less, but the grid is centred on this.
constexpr float GridWidth = 1300.0F;
constexpr float BoxSide = 48.0F;
constexpr float LabelCharWidth = 7.0F;
constexpr float LabelDrop = 18.0F;
constexpr float AttemptsCharWidth = 10.0F;
constexpr float AttemptsScale = 2.0F;

// The 151 tile labels, made once at compile time: a frame only copies them into the host's text,
// which every label fits into without a heap allocation.
struct Label {
  std::array<char, 4> text{};
  std::uint8_t length = 0;
};

constexpr std::array<Label, Velorim::TileCount> makeLabels() {
  std::array<Label, Velorim::TileCount> labels{};
  for (std::int32_t tile = 0; tile < Velorim::TileCount; ++tile) {
    auto &label = labels[static_cast<std::size_t>(tile)];
    const std::int32_t hundreds = tile / 100;
    const std::int32_t tens = (tile / 10) % 10;
    const std::int32_t ones = tile % 10;
    if (hundreds > 0) {
      label.text[label.length++] = static_cast<char>('0' + hundreds);
    }
    if (hundreds > 0 || tens > 0) {
      label.text[label.length++] = static_cast<char>('0' + tens);
    }
    label.text[label.length++] = static_cast<char>('0' + ones);
  }
  return labels;
}

constexpr std::array<Label, Velorim::TileCount> Labels = makeLabels();

// 255 − 30 per hit, never below 50. Computed in 64 bits and kept within a channel, so that a
// hand-edited count (negative, or large enough to overflow 30 × count) still gives a defined
// colour: 255 for a negative count, 50 for a huge one.
constexpr std::uint8_t unlockedGreen(std::int32_t count) {
  const std::int64_t green = 255 - 30 * std::int64_t{count};
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(green, 50, 255));
}

static_assert(unlockedGreen(0) == 255 && unlockedGreen(2) == 195 && unlockedGreen(7) == 50);
static_assert(unlockedGreen(-1) == 255 && unlockedGreen(2147483647) == 50);

} // namespace

void Velorim::renderOverlay(CanvasWrapper canvas) {
  if (!gameHandle->IsInGame()) {
    return;
  }
  const Vector2 size = canvas.GetSize();
  const float left = (static_cast<float>(size.X) - GridWidth) * 0.5F;
  const float top = static_cast<float>(size.Y) * 0.05F;
  // False for a timer that is not a number, too.
  const bool highlighting = highlightTimer > 0.0F;
  // Truncated toward zero: 1.5 s left of 3 gives 127. Clamped while still a float, because
  // turning an out-of-range float into an integer is undefined, whatever is clamped after.
  std::uint8_t highlightBlue = 0;
  if (highlighting) {
    highlightBlue = static_cast<std::uint8_t>(
        std::clamp(highlightTimer / HighlightSeconds * 255.0F, 0.0F, 255.0F));
  }

  for (std::int32_t tile = 0; tile < TileCount; ++tile) {
    const auto index = static_cast<std::size_t>(tile);
    // Whole columns and rows first; only then into floating point.
    const std::int32_t columnIndex = tile % TilesPerRow;
    const std::int32_t rowIndex = tile / TilesPerRow;
    const auto column = static_cast<float>(columnIndex);
    const auto row = static_cast<float>(rowIndex);
    const float x = column * CellPitch + left;
    const float y = row * CellPitch + top;

    if (highlighting && tile == lastScoredSpeed) {
      canvas.SetColor(255, 255, highlightBlue, 220);
    } else if (unlockedSpeeds[index]) {
      canvas.SetColor(0, unlockedGreen(tileCounts[index]), 0, 150);
    } else {
      canvas.SetColor(0, 0, 0, 150);
    }
    canvas.SetPosition(Vector2F{x, y});
    canvas.FillBox(Vector2F{BoxSide, BoxSide});

    const Label &label = Labels[index];
    const float labelWidth = static_cast<float>(label.length) * LabelCharWidth;
    canvas.SetColor(255, 255, 255, 220);
    canvas.SetPosition(Vector2F{x + (CellPitch - labelWidth) * 0.5F, y + LabelDrop});
    canvas.DrawString(std::string(label.text.data(), label.length), 1.0F, 1.0F);
  }

  // "Attempts: " and up to 11 characters of the count; up to 99999 attempts the text fits the
  // standard string's small buffer, so the frame allocates nothing.
  constexpr std::string_view Prefix = "Attempts: ";
  std::array<char, Prefix.size() + 11> attempts{};
  std::copy(Prefix.begin(), Prefix.end(), attempts.begin());
  const auto end =
      std::to_chars(attempts.data() + Prefix.size(), attempts.data() + attempts.size(), shotCounter)
          .ptr;
  const auto length = static_cast<std::size_t>(end - attempts.data());

  canvas.SetColor(255, 255, 255, 255);
  const Vector2 sizeAgain = canvas.GetSize();
  canvas.SetPosition(Vector2F{(static_cast<float>(sizeAgain.X) -
                               static_cast<float>(length) * AttemptsCharWidth * AttemptsScale) *
                                  0.5F,
                              static_cast<float>(size.Y) * 0.9F});
  canvas.DrawString(std::string(attempts.data(), length), AttemptsScale, AttemptsScale);
}
