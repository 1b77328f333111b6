// One overlay frame at 1920 x 1080, against the same canvas calls replayed from a table.
#include <benchmark/benchmark.h>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PluginWorld.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "hostsim/Canvas.h"

namespace velorim::bench {
namespace {

using Op = hostsim::RecordingCanvas::Op;
using Call = hostsim::RecordingCanvas::Call;

// Per tile: box colour, box position, box size, label colour, label position, label.
constexpr std::size_t CallsPerTile = 6;
// GetSize first; then SetColor, GetSize, SetPosition and DrawString for the attempts line.
constexpr std::size_t CallsPerFrame = CallsPerTile * Velorim::TileCount + 5;

struct TileCalls {
  hostsim::Color boxColor;
  Vector2F boxAt;
  Vector2F boxSize;
  hostsim::Color labelColor;
  Vector2F labelAt;
  std::string label;
  float labelXScale = 0.0F;
  float labelYScale = 0.0F;
};

// A frame's canvas calls with every argument worked out in advance, as the floor replays them.
struct FrameCalls {
  std::vector<TileCalls> tiles;
  hostsim::Color attemptsColor;
  Vector2F attemptsAt;
  std::string attempts;
  float attemptsXScale = 0.0F;
  float attemptsYScale = 0.0F;
};

// The frame the plug-in draws, recorded once; empty when it is not the expected sequence.
std::optional<FrameCalls> recordFrame(PluginWorld &world) {
  hostsim::RecordingCanvas recording(FullHd);
  world.host.drawFrame(recording);
  const std::vector<Call> &calls = recording.calls();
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
    frame.tiles.push_back(TileCalls{calls[at].color, calls[at + 1].vector, calls[at + 2].vector,
                                    calls[at + 3].color, calls[at + 4].vector, calls[at + 5].text,
                                    calls[at + 5].xScale, calls[at + 5].yScale});
  }
  const std::size_t at = 1 + CallsPerTile * static_cast<std::size_t>(Velorim::TileCount);
  if (!is(at, Op::SetColor) || !is(at + 1, Op::GetSize) || !is(at + 2, Op::SetPosition) ||
      !is(at + 3, Op::DrawString)) {
    return std::nullopt;
  }
  frame.attemptsColor = calls[at].color;
  frame.attemptsAt = calls[at + 2].vector;
  frame.attempts = calls[at + 3].text;
  frame.attemptsXScale = calls[at + 3].xScale;
  frame.attemptsYScale = calls[at + 3].yScale;
  return frame;
}

void setColor(CanvasWrapper &canvas, hostsim::Color color) {
  canvas.SetColor(color.red, color.green, color.blue, color.alpha);
}

void replay(CanvasWrapper &canvas, const FrameCalls &frame) {
  Vector2 size = canvas.GetSize();
  benchmark::DoNotOptimize(size);
  for (const TileCalls &tile : frame.tiles) {
    setColor(canvas, tile.boxColor);
    canvas.SetPosition(tile.boxAt);
    canvas.FillBox(tile.boxSize);
    setColor(canvas, tile.labelColor);
    canvas.SetPosition(tile.labelAt);
    canvas.DrawString(tile.label, tile.labelXScale, tile.labelYScale);
  }
  setColor(canvas, frame.attemptsColor);
  Vector2 sizeAgain = canvas.GetSize();
  benchmark::DoNotOptimize(sizeAgain);
  canvas.SetPosition(frame.attemptsAt);
  canvas.DrawString(frame.attempts, frame.attemptsXScale, frame.attemptsYScale);
}

// Runs the timing loop inside one frame of the host, so that both sides draw through the same
// `CanvasWrapper` the host hands its drawables, over a canvas that records nothing.
void timeInsideOneFrame(PluginWorld &world, const std::function<void(CanvasWrapper &)> &draw) {
  world.host.dropPluginRegistrations();
  world.host.gameHandle()->RegisterDrawable([&draw](CanvasWrapper canvas) { draw(canvas); });
  hostsim::NullCanvas canvas(FullHd);
  world.host.drawFrame(canvas);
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
  timeInsideOneFrame(world, [&](CanvasWrapper &canvas) {
    for ([[maybe_unused]] auto _ : state) {
      replay(canvas, *frame);
    }
  });
}

BENCHMARK(framePlugin)->Name("frame/plugin")->Unit(benchmark::kMicrosecond);
BENCHMARK(frameFloor)->Name("frame/floor")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velorim::bench
