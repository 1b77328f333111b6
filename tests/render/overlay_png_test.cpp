// The plug-in's overlay painted by the cairo canvas, written as PNG and checked pixel by pixel.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "PngImage.h"
#include "hostsim/CairoCanvas.h"
#include "support/PluginFixture.h"
#include "support/TestDirectory.h"

namespace velorim::testing {
namespace {

using hostsim::CairoCanvas;
using hostsim::Color;

// Tile 57 of the worked example on 1920 × 1080: its box covers 560..608 across, 154..202 down.
constexpr int BoxLeft = 560;
constexpr int BoxTop = 154;
constexpr int BoxSide = 48;

class OverlayPngTest : public PluginTest {
protected:
  void SetUp() override {
    load();
    runReadBack();
    host.setInGame(true);
    probe.shotCounter() = 42;
  }

  // One frame of the plug-in on a fresh 1920 × 1080 canvas, written and read back.
  PngImage frame(const std::string &stem) {
    CairoCanvas canvas({1920, 1080});
    host.drawFrame(canvas);
    const auto file = folder.file(stem + ".png");
    canvas.writePng(file);
    return PngImage(file);
  }

  // What the frame stands on: a canvas nobody drew on.
  [[nodiscard]] PngImage backdrop() const {
    const CairoCanvas canvas({1920, 1080});
    const auto file = folder.file("backdrop.png");
    canvas.writePng(file);
    return PngImage(file);
  }

  const TestDirectory folder;
};

TEST_F(OverlayPngTest, Tile57ShowsTheColourOfItsStateBlendedOverTheBackdrop) {
  struct Case {
    const char *name;
    bool unlocked;
    float highlightSeconds;
    Color colour;
  };
  const Case cases[] = {{"unlocked with 2 hits", true, 0.0F, {0, 195, 0, 150}},
                        {"locked", false, 0.0F, {0, 0, 0, 150}},
                        {"highlighted at 1.5 s", true, 1.5F, {255, 255, 127, 220}}};
  const PngImage ground = backdrop();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    probe.unlockedSpeeds()[57] = c.unlocked;
    probe.tileCounts()[57] = 2;
    probe.lastScoredSpeed() = 57;
    probe.highlightTimer() = c.highlightSeconds;
    const PngImage image = frame(c.name);
    ASSERT_EQ(image.width(), 1920);
    ASSERT_EQ(image.height(), 1080);

    // The corners and the top middle of the box, clear of the label.
    const int inside[][2] = {{BoxLeft, BoxTop},
                             {BoxLeft + BoxSide - 1, BoxTop},
                             {BoxLeft, BoxTop + BoxSide - 1},
                             {BoxLeft + BoxSide - 1, BoxTop + BoxSide - 1},
                             {BoxLeft + BoxSide / 2, BoxTop + 6}};
    for (const auto &point : inside) {
      const Rgb expected = over(ground.at(point[0], point[1]), c.colour);
      EXPECT_TRUE(near(image.at(point[0], point[1]), expected, 2))
          << "at (" << point[0] << ", " << point[1] << ")";
    }
  }
}

TEST_F(OverlayPngTest, TheGapsBetweenBoxesShowTheBackdropUntouched) {
  probe.unlockedSpeeds()[57] = true;
  probe.tileCounts()[57] = 2;
  const PngImage ground = backdrop();
  const PngImage image = frame("gaps");
  // The two-pixel gaps left and right of tile 57 and below it, and open pitch far from the grid.
  const int gaps[][2] = {{BoxLeft - 2, 170},
                         {BoxLeft - 1, 170},
                         {BoxLeft + BoxSide, 170},
                         {BoxLeft + BoxSide + 1, 170},
                         {580, BoxTop + BoxSide},
                         {580, BoxTop + BoxSide + 1},
                         {100, 600},
                         {1800, 40}};
  for (const auto &point : gaps) {
    EXPECT_EQ(image.at(point[0], point[1]), ground.at(point[0], point[1]))
        << "at (" << point[0] << ", " << point[1] << ")";
  }
}

TEST_F(OverlayPngTest, TileLabelsSitCentredInTheirBoxes) {
  struct Case {
    int tile;
    int left;
    int top;
  };
  // One, two and three digits: tiles 7, 57 and 123.
  const Case cases[] = {{7, 660, 54}, {57, BoxLeft, BoxTop}, {123, 1260, 254}};
  const PngImage image = frame("labels");
  for (const Case &c : cases) {
    SCOPED_TRACE("tile " + std::to_string(c.tile));
    const auto ink = image.lightInk(c.left, c.top, c.left + BoxSide, c.top + BoxSide, 150);
    ASSERT_TRUE(ink.has_value());
    // Centred on the 50 px pitch, so one pixel right of the 48 px box's middle.
    EXPECT_NEAR(ink->centreX(), c.left + 25.0, 1.5);
    EXPECT_NEAR(ink->centreY(), c.top + 24.0, 2.0);
    EXPECT_GE(ink->bottom - ink->top, 7) << "digits about 8 px tall";
    EXPECT_LE(ink->bottom - ink->top, 11);
  }
}

TEST_F(OverlayPngTest, TheAttemptsLineIsDrawnAtTwiceTheSizeFromItsPosition) {
  const PngImage image = frame("attempts");
  const auto ink = image.lightInk(700, 960, 1220, 1040, 240);
  ASSERT_TRUE(ink.has_value());
  // "Attempts: 42" from (840, 972): 12 characters of 14 px at scale 2.
  EXPECT_NEAR(ink->left, 840, 2);
  EXPECT_NEAR(ink->right - ink->left, 12 * 14, 6);
  EXPECT_NEAR(ink->bottom - ink->top, 2 * 11, 4) << "capitals and descenders twice as tall";
  EXPECT_GE(ink->top, 972);
}

} // namespace
} // namespace velorim::testing
