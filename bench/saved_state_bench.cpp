// The counts text, written and read back, against plain std::to_chars / std::from_chars loops
// (the writing one is the floors' baseline codec).
// These are baselines, not floors: the codecs make no host call to build a floor of, so they
// are held against the plainest standard-library code that writes and reads the same text.
//
// The members are measured, as the plug-in runs them: `decodeTileCounts` includes its
// "Loaded 151 tile counts from cvar!" line, sent to the host's console.
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BaselineCodecs.h"
#include "PluginWorld.h"
#include "Velorim/SavedState.h"

namespace velorim::bench {
namespace {

constexpr std::size_t Tiles = Velorim::TileCount;

void encodePlugin(benchmark::State &state) {
  PluginWorld world;
  world.fillTileCounts();
  for ([[maybe_unused]] auto _ : state) {
    std::string text = world.plugin.encodeTileCounts();
    benchmark::DoNotOptimize(text);
  }
}

void encodeBaseline(benchmark::State &state) {
  PluginWorld world;
  world.fillTileCounts();
  const std::vector<std::int32_t> &counts = world.probe.tileCounts();
  if (baselineCountsText(counts) != world.plugin.encodeTileCounts()) {
    state.SkipWithError("the baseline writes another text than the plug-in");
    return;
  }
  for ([[maybe_unused]] auto _ : state) {
    std::string text = baselineCountsText(counts);
    benchmark::DoNotOptimize(text);
  }
}

// Reads fields written by the encoder only: no white space, no "+", no rejected field.
std::size_t decodeWithFromChars(std::string_view text, std::span<std::int32_t> counts) {
  const char *at = text.data();
  const char *const end = text.data() + text.size();
  std::size_t loaded = 0;
  while (at != end && loaded < counts.size()) {
    const auto result = std::from_chars(at, end, counts[loaded]);
    if (result.ec != std::errc()) {
      break;
    }
    ++loaded;
    at = result.ptr != end && *result.ptr == ',' ? result.ptr + 1 : result.ptr;
  }
  return loaded;
}

std::string fullCountsText() {
  return saved::encodeCounts(fullTileCounts());
}

void decodePlugin(benchmark::State &state) {
  PluginWorld world;
  const std::string text = fullCountsText();
  for ([[maybe_unused]] auto _ : state) {
    world.plugin.decodeTileCounts(text);
    benchmark::DoNotOptimize(world.probe.tileCounts().data());
    benchmark::ClobberMemory();
  }
  if (world.plugin.encodeTileCounts() != text) {
    state.SkipWithError("the plug-in did not read the text back");
  }
}

void decodeBaseline(benchmark::State &state) {
  const std::string text = fullCountsText();
  std::vector<std::int32_t> counts(Tiles, 0);
  if (decodeWithFromChars(text, counts) != Tiles || saved::encodeCounts(counts) != text) {
    state.SkipWithError("the baseline does not read the text back");
    return;
  }
  for ([[maybe_unused]] auto _ : state) {
    std::size_t loaded = decodeWithFromChars(text, counts);
    benchmark::DoNotOptimize(loaded);
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(encodePlugin)->Name(pairName("encode", "plugin"));
BENCHMARK(encodeBaseline)->Name(pairName("encode", "baseline"));
BENCHMARK(decodePlugin)->Name(pairName("decode", "plugin"));
BENCHMARK(decodeBaseline)->Name(pairName("decode", "baseline"));

} // namespace
} // namespace velorim::bench
