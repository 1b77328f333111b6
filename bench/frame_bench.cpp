// One overlay frame at 1920 x 1080, against the same canvas calls with the same arguments, read
// from a table made in advance instead of worked out.
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PluginWorld.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"

namespace velorim::bench {
namespace {

using Op = DrawCall::Op;

// Per tile: box colour, box position, box size, label colour, label position, label.
constexpr std::size_t CallsPerTile = 6;
// GetSize first; then SetColor, GetSize, SetPosition and DrawString for the attempts line.
constexpr std::size_t CallsPerFrame = CallsPerTile * Velorim::TileCount + 5;

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
};

// A text kept the way the plug-in keeps it, in an array of the same size, so that the floor
// makes the host's `std::string` argument the same way: from characters, never from another
// string, with a copy the compiler knows to be as short.
template <std::size_t Capacity> struct Text {
  std::array<char, Capacity> characters{};
  std::uint8_t length = 0;
};
// The plug-in's tile labels hold up to 3 digits in 4 characters; its attempts text holds
// "Attempts: " and up to 11 characters of the count.
using Label = Text<4>;
using AttemptsText = Text<21>;

struct TileCalls {
  Colour boxColour;
  Vector2F boxAt;
  Vector2F boxSize;
  Colour labelColour;
  Vector2F labelAt;
  Label label;
  float labelXScale = 0.0F;
  float labelYScale = 0.0F;
};

struct FrameCalls {
  std::vector<TileCalls> tiles;
  Colour attemptsColour;
  Vector2F attemptsAt;
  AttemptsText attempts;
  float attemptsXScale = 0.0F;
  float attemptsYScale = 0.0F;
};

Colour colourOf(const DrawCall &call) {
  return Colour{call.color[0], call.color[1], call.color[2], call.color[3]};
}

template <typename Kept> std::optional<Kept> textOf(const DrawCall &call) {
  Kept text;
  if (call.text.size() > text.characters.size()) {
    return std::nullopt;
  }
  std::copy(call.text.begin(), call.text.end(), text.characters.begin());
  text.length = static_cast<std::uint8_t>(call.text.size());
  return text;
}

// The frame the plug-in draws, recorded once; empty when it is not the expected sequence.
std::optional<FrameCalls> recordFrame(PluginWorld &world) {
  const std::vector<DrawCall> calls = world.host.recordFrame(FullHd);
  const auto is = [&](std::size_t i, Op op) { return i < calls.size() && calls[i].op == op; };
  if (calls.size() != CallsPerFrame || !is(0, Op::GetSize)) {
    return std::nullopt;
  }
  FrameCalls frame;
  for (std::size_t tile = 0; tile < static_cast<std::size_t>(Velorim::TileCount); ++tile) {
    const std::size_t at = 1 + tile * CallsPerTile;
    if (!is(at, Op::SetColor) || !is(at + 1, Op::SetPosition) || !is(at + 2, Op::FillBox) ||
        !is(at + 3, Op::SetColor) || !is(at + 4, Op::SetPosition) || !is(at + 5, Op::DrawString)) {
      return std::nullopt;
    }
    const std::optional<Label> label = textOf<Label>(calls[at + 5]);
    if (!label) {
      return std::nullopt;
    }
    frame.tiles.push_back(TileCalls{colourOf(calls[at]), calls[at + 1].vector, calls[at + 2].vector,
                                    colourOf(calls[at + 3]), calls[at + 4].vector, *label,
                                    calls[at + 5].xScale, calls[at + 5].yScale});
  }
  const std::size_t at = 1 + CallsPerTile * static_cast<std::size_t>(Velorim::TileCount);
  if (!is(at, Op::SetColor) || !is(at + 1, Op::GetSize) || !is(at + 2, Op::SetPosition) ||
      !is(at + 3, Op::DrawString)) {
    return std::nullopt;
  }
  const std::optional<AttemptsText> attempts = textOf<AttemptsText>(calls[at + 3]);
  if (!attempts) {
    return std::nullopt;
  }
  frame.attemptsColour = colourOf(calls[at]);
  frame.attemptsAt = calls[at + 2].vector;
  frame.attempts = *attempts;
  frame.attemptsXScale = calls[at + 3].xScale;
  frame.attemptsYScale = calls[at + 3].yScale;
  return frame;
}

void setColour(CanvasWrapper &canvas, Colour colour) {
  canvas.SetColor(colour.red, colour.green, colour.blue, colour.alpha);
}

template <std::size_t Capacity>
void drawText(CanvasWrapper &canvas, const Text<Capacity> &text, float xScale, float yScale) {
  canvas.DrawString(std::string(text.characters.data(), text.length), xScale, yScale);
}

// The plug-in's calls exactly: its own copy of the canvas, the in-game test, then the drawing.
void replay(const GameWrapper &game, CanvasWrapper canvas, const FrameCalls &frame) {
  if (!game.IsInGame()) {
    return;
  }
  Vector2 size = canvas.GetSize();
  benchmark::DoNotOptimize(size);
  for (const TileCalls &tile : frame.tiles) {
    setColour(canvas, tile.boxColour);
    canvas.SetPosition(tile.boxAt);
    canvas.FillBox(tile.boxSize);
    setColour(canvas, tile.labelColour);
    canvas.SetPosition(tile.labelAt);
    drawText(canvas, tile.label, tile.labelXScale, tile.labelYScale);
  }
  setColour(canvas, frame.attemptsColour);
  Vector2 sizeAgain = canvas.GetSize();
  benchmark::DoNotOptimize(sizeAgain);
  canvas.SetPosition(frame.attemptsAt);
  drawText(canvas, frame.attempts, frame.attemptsXScale, frame.attemptsYScale);
}

// Runs the timing loop inside one frame of the host, so that both sides draw through the same
// `CanvasWrapper` the host hands its drawables, over a canvas that keeps nothing.
void timeInsideOneFrame(PluginWorld &world, const std::function<void(CanvasWrapper &)> &draw) {
  world.host.dropPluginRegistrations();
  world.host.gameHandle()->RegisterDrawable([&draw](CanvasWrapper canvas) { draw(canvas); });
  world.host.drawFrame(FullHd);
}

void framePlugin(benchmark::State &state) {
  PluginWorld world;
  world.play(Vector{});
  world.showTypicalProgress();
  if (!recordFrame(world)) {
    state.SkipWithError("the overlay did not draw the expected frame");
    return;
  }
  timeInsideOneFrame(world, [&](CanvasWrapper &canvas) {
    for ([[maybe_unused]] auto _ : state) {
      // By value, as the plug-in's drawable hands it on: the copy is part of the plug-in's cost.
      world.plugin.renderOverlay(canvas);
    }
  });
}

void frameFloor(benchmark::State &state) {
  PluginWorld world;
  world.play(Vector{});
  world.showTypicalProgress();
  const std::optional<FrameCalls> frame = recordFrame(world);
  if (!frame) {
    state.SkipWithError("the overlay did not draw the expected frame");
    return;
  }
  const std::shared_ptr<GameWrapper> game = world.host.gameHandle();
  timeInsideOneFrame(world, [&](CanvasWrapper &canvas) {
    for ([[maybe_unused]] auto _ : state) {
      replay(*game, canvas, *frame);
    }
  });
}

BENCHMARK(framePlugin)->Name(pairName("frame", "plugin"))->Unit(benchmark::kMicrosecond);
BENCHMARK(frameFloor)->Name(pairName("frame", "floor"))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
