// The tile state: a new object's initial values and the two sizing steps.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "support/InitialState.h"
#include "support/PluginFixture.h"
#include "support/VelorimProbe.h"

namespace velorim::testing {
namespace {

TEST(NewVelorim, StartsInTheInitialStateWithoutCallingTheHost) {
  hostsim::Host host;
  std::vector<std::string> trace;
  // Installed before the object is made, so that host calls made during construction would be
  // recorded.
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  // Taken as a baseline, since the comparison after construction looks for a change and not for a
  // fixed number.
  const hostsim::LiveWrappers wrappersBefore = host.liveWrappers();

  Velorim fresh;
  expectInitialState(fresh);

  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(host.consoleLog().empty());
  EXPECT_EQ(host.liveWrappers(), wrappersBefore);
}

TEST(VelorimConstants, NameTheTilesOfZeroTo150Kph) {
  EXPECT_EQ(Velorim::TileCount, 151);
  // One less than the tile count, because tiles are numbered from 0.
  EXPECT_EQ(Velorim::MaxTileSpeed, 150);
  EXPECT_EQ(Velorim::NoTile, -1);
  EXPECT_EQ(Velorim::HighlightSeconds, 3.0F);
}

using TileSizing = PluginTest;

TEST_F(TileSizing, LoadingLeaves151LockedTilesWithoutHits) {
  load();
  EXPECT_EQ(probe.unlockedSpeeds(), std::vector<bool>(Tiles, false));
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(Tiles, 0));
}

// A pattern every kept element must still show after sizing.
bool flagAt(std::size_t i) {
  return i % 3 != 1;
}
// Starts at -40 and rises by 5, so no two elements are equal and a shifted or reordered sequence
// is noticed.
std::int32_t countAt(std::size_t i) {
  return static_cast<std::int32_t>(i) * 5 - 40;
}

TEST_F(TileSizing, KeepsTheFirst151ElementsAndFillsOrDropsTheRest) {
  // Covers empty, both neighbours of 151, 151 itself, and sizes well below and above it.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{150},
                                 Tiles, std::size_t{152}, std::size_t{200}}) {
    SCOPED_TRACE("starting from " + std::to_string(size) + " elements");
    // Brings the sequence to the starting size, undoing the 151 elements that loading or the
    // previous round left.
    probe.unlockedSpeeds().assign(size, false);
    probe.tileCounts().assign(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
      probe.unlockedSpeeds()[i] = flagAt(i);
      probe.tileCounts()[i] = countAt(i);
    }

    probe.sizeUnlockedSpeeds();
    probe.sizeTileCounts();

    std::vector<bool> flags(Tiles, false);
    std::vector<std::int32_t> counts(Tiles, 0);
    // Only elements present before and still within 151 keep the pattern. From 10, elements 10 to
    // 150 must be false and 0; from 200, elements 151 to 199 are gone.
    for (std::size_t i = 0; i < std::min(size, Tiles); ++i) {
      flags[i] = flagAt(i);
      counts[i] = countAt(i);
    }
    EXPECT_EQ(probe.unlockedSpeeds(), flags);
    EXPECT_EQ(probe.tileCounts(), counts);
  }
}

TEST_F(TileSizing, EachStepSizesOnlyItsOwnSequence) {
  probe.unlockedSpeeds().assign(10, true);
  probe.tileCounts().assign(10, 4);
  probe.sizeUnlockedSpeeds();
  EXPECT_EQ(probe.unlockedSpeeds().size(), Tiles);
  // Still ten untouched counts at this point, which shows that sizing the flags left the other
  // sequence alone.
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(10, 4));
  probe.sizeTileCounts();
  EXPECT_EQ(probe.tileCounts().size(), Tiles);
}

} // namespace
} // namespace velorim::testing
