// Heap allocations of a complete sample, of a frame and of a goal, counted by the replaced
// global operator new.
//
// Accounting: the plug-in's members are called directly, so that what the host's dispatch
// allocates (the event name text it builds for every hook, the goal closure's copy of it) stays
// out of the counts; a name the host would hand in is made before counting starts and moved in.
// A sample and a frame call only host operations that allocate nothing, so there the whole
// process must allocate nothing. A goal's host operations do allocate (the console splits
// "writeconfig" into words, the configuration copies the values), so a goal's count is taken
// twice: once for the plug-in's goal, and once for the same host calls made by the test with
// texts that were all made before counting. The difference is what the plug-in allocated.
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "Velorim/SavedState.h"
#include "Velorim/Velorim.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "support/VelorimProbe.h"

namespace velorim::alloc {
namespace {

using velorim::alloc::allocationsSoFar;

// Counts the canvas calls without keeping anything, so that counting allocates nothing.
class CountingCanvas final : public hostsim::Canvas {
public:
  [[nodiscard]] Vector2 size() override {
    ++calls;
    return {1920, 1080};
  }
  void setColor(hostsim::Color /*color*/) override { ++calls; }
  void setPosition(Vector2F /*position*/) override { ++calls; }
  void fillBox(Vector2F /*boxSize*/) override { ++calls; }
  void drawString(std::string_view /*text*/, float /*xScale*/, float /*yScale*/) override {
    ++calls;
  }
  std::int64_t calls = 0;
};

// The texts of one goal's writes, made before counting, in the order the plug-in writes them.
struct GoalTexts {
  std::string speeds; // empty when the tile was unlocked before
  std::string unlockedLine;
  std::string counts;
  std::string countsLine;
  std::string shots;
  std::string shotsLine;
};

class PluginAllocations : public ::testing::Test {
protected:
  PluginAllocations() {
    // Kept lines would make the log's own growth show in the counts.
    host.keepConsoleLog(false);
    host.onLogLine([this](std::string_view /*line*/) { ++linesLogged; });
    // A returning player: the configuration already holds all three values at their usual
    // lengths, so a goal's save only overwrites them and the host's first-save work (new
    // entries, growing values) does not fall into a count.
    std::vector<bool> unlocked(Velorim::TileCount, false);
    std::vector<std::int32_t> counts(Velorim::TileCount, 0);
    unlocked[10] = true;
    counts[10] = 3;
    host.setSavedValue("velorim_speeds", saved::encodeFlags(unlocked));
    host.setSavedValue("velorim_counts", saved::encodeCounts(counts));
    host.setSavedValue("velorim_shots", "5");
    plugin.consoleHandle = host.consoleHandle();
    plugin.gameHandle = host.gameHandle();
    plugin.onLoad();
    host.advanceClock(3 * hostsim::NanosecondsPerSecond);
    host.runDueTimeouts();
    host.setInGame(true);
  }
  ~PluginAllocations() override {
    plugin.onUnload();
    host.dropPluginRegistrations();
  }

  void sampleAt(double kph) {
    host.setBallVelocity(hostsim::velocityForKph(kph));
    plugin.onVehicleInput(std::string());
  }

  // What the plug-in allocates for one goal, with the host's share taken out as described above.
  std::int64_t pluginAllocationsOfGoal(std::int32_t tile) {
    const bool newTile = !probe.unlockedSpeeds()[static_cast<std::size_t>(tile)];
    std::string name = hostsim::GoalScoredEvent;
    const std::int64_t linesBefore = linesLogged;
    const std::int64_t before = allocationsSoFar();
    plugin.onGoalScored(std::move(name));
    const std::int64_t withHost = allocationsSoFar() - before;
    EXPECT_EQ(linesLogged - linesBefore, newTile ? 3 : 2) << "not a goal in range on tile " << tile;

    const std::string tileText = std::to_string(tile);
    GoalTexts texts{newTile ? host.variableValue("velorim_speeds").value() : std::string(),
                    "Unlocked speed: " + tileText + " KPH",
                    host.variableValue("velorim_counts").value(),
                    "Updated and saved repetition count for " + tileText + " KPH",
                    host.variableValue("velorim_shots").value(),
                    "Shot counter saved: " + host.variableValue("velorim_shots").value()};
    return withHost - hostAllocationsOfGoal(std::move(texts));
  }

  // The host calls of a goal in range with all handles present, as the plug-in makes them.
  std::int64_t hostAllocationsOfGoal(GoalTexts texts) {
    const std::shared_ptr<CVarManagerWrapper> &console = plugin.consoleHandle;
    std::string firstSave = "writeconfig";
    std::string secondSave = "writeconfig";
    const std::int64_t before = allocationsSoFar();
    if (!probe.speedsCvar()->IsNull()) {
      if (!texts.speeds.empty()) {
        probe.speedsCvar()->setValue(std::move(texts.speeds));
        console->log(std::move(texts.unlockedLine));
      }
      if (!probe.countsCvar()->IsNull()) {
        probe.countsCvar()->setValue(std::move(texts.counts));
        console->executeCommand(std::move(firstSave), false);
        console->log(std::move(texts.countsLine));
      }
    }
    if (!probe.shotsCvar()->IsNull()) {
      probe.shotsCvar()->setValue(std::move(texts.shots));
      console->executeCommand(std::move(secondSave), false);
      console->log(std::move(texts.shotsLine));
    }
    return allocationsSoFar() - before;
  }

  hostsim::Host host;
  Velorim plugin;
  VelorimProbe probe{plugin};
  std::int64_t linesLogged = 0;
};

TEST_F(PluginAllocations, TheCounterSeesAllocationsMadeInsideTheHostLibrary) {
  // Splitting the command into words allocates in the host; were the host's allocations not
  // counted, the zero counts below would prove nothing about it.
  const std::int64_t before = allocationsSoFar();
  host.consoleHandle()->executeCommand("writeconfig", false);
  EXPECT_GT(allocationsSoFar() - before, 0);
}

TEST_F(PluginAllocations, ACompleteSampleAllocatesNothing) {
  host.setBallVelocity(Vector{1000.0F, 0.0F, 0.0F});
  probe.highlightTimer() = Velorim::HighlightSeconds; // the countdown runs too
  std::string name = hostsim::VehicleInputEvent;
  const std::int64_t before = allocationsSoFar();
  plugin.onVehicleInput(std::move(name));
  EXPECT_EQ(allocationsSoFar() - before, 0);
  EXPECT_EQ(probe.currentBallSpeed(), 36.0F) << "the sample was not complete";
}

class FrameAllocations : public PluginAllocations {
protected:
  // 30 tiles unlocked with 1 to 10 hits, tile 57 highlighted with half its time left.
  void showTypicalProgress(std::int32_t attempts) {
    for (std::int32_t tile = 0; tile < Velorim::TileCount; ++tile) {
      const auto index = static_cast<std::size_t>(tile);
      probe.unlockedSpeeds()[index] = tile % 5 == 2;
      probe.tileCounts()[index] = tile % 5 == 2 ? 1 + tile % 10 : 0;
    }
    probe.lastScoredSpeed() = 57;
    probe.highlightTimer() = Velorim::HighlightSeconds / 2.0F;
    probe.shotCounter() = attempts;
  }

  // One frame through the host's drawable dispatch, which allocates nothing of its own.
  std::int64_t allocationsOfFrame() {
    const std::int64_t before = allocationsSoFar();
    host.drawFrame(canvas);
    const std::int64_t made = allocationsSoFar() - before;
    EXPECT_EQ(canvas.calls, 151 * 6 + 5) << "the frame was not drawn whole";
    return made;
  }

  CountingCanvas canvas;
};

TEST_F(FrameAllocations, AFrameAt1920x1080WithATypicalStateAllocatesNothing) {
  showTypicalProgress(42);
  EXPECT_EQ(allocationsOfFrame(), 0);
}

TEST_F(FrameAllocations, AFrameAt99999AttemptsTheLongestTextTheSmallBufferHoldsAllocatesNothing) {
  // "Attempts: 99999" is 15 characters, all a standard string keeps without the heap; from
  // 100000 attempts on the text itself needs an allocation.
  showTypicalProgress(99999);
  EXPECT_EQ(allocationsOfFrame(), 0);
}

TEST_F(PluginAllocations, AGoalOnANewTileAllocatesNoMoreThanTheNineTextsItWrites) {
  sampleAt(42.0);
  // Speeds, counts and shots texts, three log lines, two "writeconfig" commands.
  EXPECT_LE(pluginAllocationsOfGoal(42), 9);
}

TEST_F(PluginAllocations, AGoalOnAnUnlockedTileAllocatesNoMoreThanTheSixTextsItWrites) {
  sampleAt(42.0);
  plugin.onGoalScored(std::string());
  // Counts and shots texts, two log lines, two "writeconfig" commands.
  EXPECT_LE(pluginAllocationsOfGoal(42), 6);
}

} // namespace
} // namespace velorim::alloc
