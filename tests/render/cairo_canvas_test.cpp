// The cairo canvas on its own: sizes, files, fractional boxes and input it must survive.
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>

#include "PngImage.h"
#include "hostsim/CairoCanvas.h"
#include "support/TestDirectory.h"

namespace velorim::testing {
namespace {

using hostsim::CairoCanvas;
using hostsim::Color;
using hostsim::RenderError;

// Tests paint on a canvas and look at the result only through `written`, so each pixel check also
// goes through the PNG writer and reader.
class CairoCanvasTest : public ::testing::Test {
protected:
  // The canvas written as PNG into the test's folder and read back.
  [[nodiscard]] PngImage written(const CairoCanvas &canvas, const std::string &stem) const {
    const auto file = folder.file(stem + ".png");
    canvas.writePng(file);
    // The image keeps its own copy of the pixels, so a later call with the same stem may overwrite
    // the file.
    return PngImage(file);
  }

  const TestDirectory folder;
};

TEST_F(CairoCanvasTest, TheImageHasTheCanvasSizeAndReportsIt) {
  const Vector2 sizes[] = {{1920, 1080}, {1280, 720}, {1, 1}, {3, 2000}};
  for (const Vector2 size : sizes) {
    const std::string name = std::to_string(size.X) + "x" + std::to_string(size.Y);
    SCOPED_TRACE(name);
    CairoCanvas canvas(size);
    EXPECT_EQ(canvas.size().X, size.X);
    EXPECT_EQ(canvas.size().Y, size.Y);
    const PngImage image = written(canvas, name);
    EXPECT_EQ(image.width(), size.X);
    EXPECT_EQ(image.height(), size.Y);
  }
}

TEST_F(CairoCanvasTest, ASizeNoImageCanHaveIsAClearErrorNotACrash) {
  // Covers zero and negative values on either axis, and a width of 40000, beyond the 32767 pixels
  // a cairo image surface can have.
  const Vector2 sizes[] = {{0, 0}, {0, 1080}, {1920, 0}, {-1, 100}, {100, -1}, {40000, 10}};
  for (const Vector2 size : sizes) {
    SCOPED_TRACE(std::to_string(size.X) + "x" + std::to_string(size.Y));
    try {
      const CairoCanvas canvas(size);
      ADD_FAILURE() << "no error";
    } catch (const RenderError &error) {
      const std::string message = error.what();
      // The message must quote the size as asked for, such as "-1x100".
      EXPECT_NE(message.find(std::to_string(size.X) + "x" + std::to_string(size.Y)),
                std::string::npos)
          << message;
    }
  }
}

TEST_F(CairoCanvasTest, WritingIntoAMissingFolderIsARenderErrorThatNamesTheFile) {
  const CairoCanvas canvas({64, 64});
  // The parent folder is never created, so opening the file for writing has to fail.
  const auto file = folder.path() / "no-such-folder" / "frame.png";
  try {
    canvas.writePng(file);
    ADD_FAILURE() << "no error";
  } catch (const RenderError &error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    // This is the C library's text for ENOENT, so the message must carry the system's reason as
    // well as the path.
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CairoCanvasTest, BoxesBlendByTheirAlphaAndKeepFractionalEdges) {
  CairoCanvas canvas({40, 20});
  // Taken before anything is painted, so the checks compare with the real background at each pixel
  // instead of assuming its colour.
  const PngImage ground = written(canvas, "ground");
  // Opaque white half a pixel in from the left of column 10, one pixel wide; then red at 50%
  // alpha on whole pixels.
  canvas.setColor(Color{255, 255, 255, 255});
  // The box spans 10.5 to 11.5 and so covers half of column 10 and half of column 11.
  canvas.setPosition({10.5F, 2.0F});
  canvas.fillBox({1.0F, 4.0F});
  canvas.setColor(Color{255, 0, 0, 128});
  canvas.setPosition({20.0F, 2.0F});
  canvas.fillBox({5.0F, 5.0F});
  const PngImage image = written(canvas, "boxes");

  // Half coverage by opaque white should look like white at alpha 128, which is 128 / 255 or about
  // 0.5.
  const Color halfWhite{255, 255, 255, 128};
  EXPECT_TRUE(near(image.at(10, 3), over(ground.at(10, 3), halfWhite), 2));
  EXPECT_TRUE(near(image.at(11, 3), over(ground.at(11, 3), halfWhite), 2));
  // Columns 9 and 12 lie just outside the box and must match exactly: antialiasing may not spill
  // past the pixels it touches.
  EXPECT_EQ(image.at(9, 3), ground.at(9, 3));
  EXPECT_EQ(image.at(12, 3), ground.at(12, 3));
  EXPECT_TRUE(near(image.at(22, 4), over(ground.at(22, 4), Color{255, 0, 0, 128}), 2));
  // The red box covers columns 20 to 24, so column 25 is the first one beyond its right edge.
  EXPECT_EQ(image.at(25, 4), ground.at(25, 4));
}

TEST_F(CairoCanvasTest, AFreshCanvasShowsAMutedPitchNeitherBlackNorBright) {
  const CairoCanvas canvas({320, 180});
  const PngImage image = written(canvas, "pitch");
  const int points[][2] = {{0, 0}, {160, 90}, {319, 179}, {40, 170}};
  for (const auto &point : points) {
    const Rgb pixel = image.at(point[0], point[1]);
    SCOPED_TRACE("at (" + std::to_string(point[0]) + ", " + std::to_string(point[1]) + ")");
    // Green must be the strongest channel and stay within 60 to 160, dark enough for white text to
    // stand out.
    EXPECT_GT(pixel[1], pixel[0]);
    EXPECT_GT(pixel[1], pixel[2]);
    EXPECT_GE(pixel[1], 60);
    EXPECT_LE(pixel[1], 160);
  }
}

TEST_F(CairoCanvasTest, ACharacterIsSevenPixelsWideTimesTheScale) {
  struct Case {
    float scale;
    double tenAdvances;
  };
  // Ten advances of 7 px are 70 at scale 1 and 140 at scale 2; at the larger scale the second
  // glyph starts near x = 150, still inside the 200 px canvas.
  const Case cases[] = {{1.0F, 70.0}, {2.0F, 140.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    CairoCanvas canvas({200, 60});
    canvas.setColor(Color{255, 255, 255, 255});
    canvas.setPosition({10.0F, 10.0F});
    // Two glyphs ten characters apart: their left edges are ten advances apart, whatever the
    // glyphs' own bearings.
    canvas.drawString("1         1", c.scale, c.scale);
    const PngImage image = written(canvas, "advance");
    // Splits the image in the blank run between the glyphs: 45 at scale 1, where they start near
    // 10 and 80, and 80 at scale 2, where they start near 10 and 150.
    const int halfway = 10 + static_cast<int>(c.tenAdvances / 2.0);
    const auto first = image.lightInk(0, 0, halfway, 60, 200);
    const auto second = image.lightInk(halfway, 0, 200, 60, 200);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    // One pixel of slack allows for antialiased edges that fall on either side of the ink
    // threshold.
    EXPECT_NEAR(second->left - first->left, c.tenAdvances, 1.0);
  }
}

// A cairo context keeps its first error and ignores all later drawing, so one bad string or a
// scale that cannot be inverted could blank the rest of a frame.
TEST_F(CairoCanvasTest, CallsThatCannotBePaintedLeaveTheRestOfTheFrameIntact) {
  using namespace std::string_view_literals;
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *name;
    std::string_view text;
    Vector2F position;
    float xScale;
    float yScale;
    Vector2F box;
  };
  // The texts are string views with the `sv` suffix so that the NUL case keeps its full length of
  // three; a plain C string would end after "a".
  const Case cases[] = {
      {"malformed UTF-8", "\xff\xfe ok \xc3"sv, {2.0F, 2.0F}, 1.0F, 1.0F, {4.0F, 4.0F}},
      {"a NUL in the text", "a\0b"sv, {2.0F, 2.0F}, 1.0F, 1.0F, {4.0F, 4.0F}},
      {"zero scale", "ok"sv, {2.0F, 2.0F}, 0.0F, 1.0F, {4.0F, 4.0F}},
      {"not-a-number scale", "ok"sv, {2.0F, 2.0F}, 1.0F, NaN, {4.0F, 4.0F}},
      {"not-a-number position", "ok"sv, {NaN, 2.0F}, 1.0F, 1.0F, {4.0F, 4.0F}},
      {"negative box", "ok"sv, {2.0F, 2.0F}, 1.0F, 1.0F, {-4.0F, 4.0F}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CairoCanvas canvas({40, 20});
    canvas.setColor(Color{255, 255, 255, 255});
    canvas.setPosition(c.position);
    canvas.drawString(c.text, c.xScale, c.yScale);
    // Runs in each case, so the not-a-number position is tried with a box as well as with text.
    canvas.fillBox(c.box);
    // What comes after must still paint.
    canvas.setColor(Color{255, 0, 0, 255});
    canvas.setPosition({30.0F, 10.0F});
    canvas.fillBox({5.0F, 5.0F});
    const PngImage image = written(canvas, c.name);
    // The last box covers 30 to 35 across and 10 to 15 down, clear of the 4 px box at (2, 2); it
    // is opaque, so the colour must match exactly.
    EXPECT_EQ(image.at(32, 12), (Rgb{255, 0, 0}));
  }
}

} // namespace
} // namespace velorim::testing
