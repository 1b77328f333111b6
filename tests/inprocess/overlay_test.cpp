// The overlay as the host sees it: every canvas call of a frame, recorded and compared.
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "hostsim/Canvas.h"
#include "support/PluginFixture.h"

namespace velorim::testing {
namespace {

using hostsim::Color;
using hostsim::RecordingCanvas;
using Op = RecordingCanvas::Op;
using Rgba = std::array<int, 4>;

// As an array of ints the four channels can be compared and printed by the test library in one go,
// and an expected colour can be written as a plain list.
Rgba rgba(Color color) {
  return {color.red, color.green, color.blue, color.alpha};
}

constexpr Rgba LabelColour{255, 255, 255, 220};
constexpr Rgba AttemptsColour{255, 255, 255, 255};
constexpr Rgba Locked{0, 0, 0, 150};

// Gives a call its letter in the order strings. The '?' after the switch stands for an operation
// without a case; expectedOps() never contains it, so such a call makes the order comparison fail.
char letter(Op op) {
  switch (op) {
  case Op::GetSize:
    return 'G';
  case Op::SetColor:
    return 'C';
  case Op::SetPosition:
    return 'P';
  case Op::FillBox:
    return 'F';
  case Op::DrawString:
    return 'D';
  }
  return '?';
}

// The calls a frame must make, one letter each: the size, then per tile the box (colour,
// position, box) and its label (colour, position, text), then the attempts line with the size
// asked again between its colour and its position.
std::string expectedOps() {
  // With 151 tiles the string has 1 + 151 * 6 + 4 = 911 letters.
  std::string ops = "G";
  for (int tile = 0; tile < Velorim::TileCount; ++tile) {
    ops += "CPFCPD";
  }
  return ops + "CGPD";
}

struct TileDrawn {
  Color box;
  Vector2F at;
  Vector2F size;
  Color labelColour;
  Vector2F labelAt;
  std::string label;
  float xScale = 0.0F;
  float yScale = 0.0F;
};

struct AttemptsDrawn {
  Color colour;
  Vector2F at;
  std::string text;
  float xScale = 0.0F;
  float yScale = 0.0F;
};

// The ops string is filled for whatever was recorded, while tiles and attempts are filled only
// when the order matched. Callers therefore check ops or tiles.empty() before they index a tile.
struct Frame {
  std::string ops;
  std::vector<TileDrawn> tiles;
  AttemptsDrawn attempts;
};

// Reads the recorded calls as tiles and the attempts line; leaves `tiles` empty (and the test
// failing on `ops`) when the calls are not in the expected order.
Frame readFrame(const std::vector<RecordingCanvas::Call> &calls) {
  Frame frame;
  for (const auto &call : calls) {
    frame.ops += letter(call.op);
  }
  // The indexing below relies on fixed offsets, so a missing or extra call has to stop the reading
  // here, before it goes out of range or mixes up tiles.
  if (frame.ops != expectedOps()) {
    return frame;
  }
  for (std::size_t tile = 0; tile < Velorim::TileCount; ++tile) {
    // The 1 skips the opening size call and each tile takes six calls: tile 0 starts at 1, tile 57
    // at 343 and tile 150 at 901.
    const std::size_t at = 1 + 6 * tile;
    frame.tiles.push_back(TileDrawn{calls[at].color, calls[at + 1].vector, calls[at + 2].vector,
                                    calls[at + 3].color, calls[at + 4].vector, calls[at + 5].text,
                                    calls[at + 5].xScale, calls[at + 5].yScale});
  }
  // The last four calls belong to the attempts line, from index 907 of 911. Offset 1 is the
  // repeated size question, so the position is taken from offset 2.
  const std::size_t last = calls.size() - 4;
  frame.attempts = AttemptsDrawn{calls[last].color, calls[last + 2].vector, calls[last + 3].text,
                                 calls[last + 3].xScale, calls[last + 3].yScale};
  return frame;
}

void expectAt(Vector2F actual, Vector2F expected, const std::string &what) {
  EXPECT_FLOAT_EQ(actual.X, expected.X) << what << " x";
  EXPECT_FLOAT_EQ(actual.Y, expected.Y) << what << " y";
}

class OverlayTest : public PluginTest {
protected:
  // The read-back is run before a test sets state through probe, so that the test starts from
  // settled progress. The game flag is needed because a frame outside a game draws nothing.
  void SetUp() override {
    load();
    runReadBack();
    host.setInGame(true);
  }

  // One frame drawn by the host on a recording canvas of `size`.
  Frame draw(Vector2 size = {1920, 1080}) {
    RecordingCanvas canvas(size);
    host.drawFrame(canvas);
    Frame frame = readFrame(canvas.calls());
    // An EXPECT is used because an ASSERT cannot return from a function with a result. The frame
    // still goes back to the caller, possibly without tiles.
    EXPECT_EQ(frame.ops, expectedOps());
    return frame;
  }

  // The box colour of `tile` in a fresh frame, or an impossible colour when the frame is wrong.
  Rgba boxOf(std::size_t tile) {
    const Frame frame = draw();
    // No expected colour has a channel of -1, so the caller's comparison fails instead of an empty
    // vector being indexed.
    return frame.tiles.empty() ? Rgba{-1, -1, -1, -1} : rgba(frame.tiles[tile].box);
  }

  // Sets the plug-in's memory directly, with no goal played, so counts that goals alone would
  // hardly reach can be tried.
  void unlock(std::size_t tile, std::int32_t hits) {
    probe.unlockedSpeeds()[tile] = true;
    probe.tileCounts()[tile] = hits;
  }
  // A highlight needs both values: a tile to show it on and time left on the timer.
  void highlight(std::int32_t tile, float secondsLeft) {
    probe.lastScoredSpeed() = tile;
    probe.highlightTimer() = secondsLeft;
  }
};

TEST_F(OverlayTest, TheWorkedExampleOn1920By1080DrawsEveryCallWhereAndHowItShould) {
  probe.shotCounter() = 42;
  unlock(57, 2);

  RecordingCanvas canvas({1920, 1080});
  host.drawFrame(canvas);
  const auto &calls = canvas.calls();
  ASSERT_EQ(calls.size(), 1 + 151 * 6 + 4);
  int sizeAsked = 0;
  for (const auto &call : calls) {
    sizeAsked += call.op == Op::GetSize ? 1 : 0;
  }
  EXPECT_EQ(sizeAsked, 2);
  const Frame frame = readFrame(calls);
  ASSERT_EQ(frame.ops, expectedOps());

  // Everything that does not depend on the tile's state is checked for all tiles here; the box
  // colour of 57 is left to the end of the test.
  for (std::size_t tile = 0; tile < frame.tiles.size(); ++tile) {
    const TileDrawn &drawn = frame.tiles[tile];
    const std::string name = "tile " + std::to_string(tile);
    EXPECT_EQ(drawn.label, std::to_string(tile)) << name;
    expectAt(drawn.size, {48.0F, 48.0F}, name + " box size");
    EXPECT_EQ(rgba(drawn.labelColour), LabelColour) << name;
    EXPECT_FLOAT_EQ(drawn.xScale, 1.0F) << name;
    EXPECT_FLOAT_EQ(drawn.yScale, 1.0F) << name;
    if (tile != 57) {
      EXPECT_EQ(rgba(drawn.box), Locked) << name;
    }
  }

  // left 310, top 54.
  expectAt(frame.tiles[0].at, {310.0F, 54.0F}, "tile 0");
  // The grid is 26 columns of 50, or 1300 wide, so left is (1920 - 1300) / 2 = 310; top is 5 % of
  // 1080. A one-digit label sits 21.5 across and 18 down from its tile.
  expectAt(frame.tiles[0].labelAt, {331.5F, 72.0F}, "label 0");
  // 57 = 2 * 26 + 5, so column 5 of row 2: 310 + 5 * 50 = 560 and 54 + 2 * 50 = 154.
  expectAt(frame.tiles[57].at, {560.0F, 154.0F}, "tile 57");
  expectAt(frame.tiles[57].labelAt, {578.0F, 172.0F}, "label 57");
  // 150 = 5 * 26 + 20, so column 20 of row 5: 310 + 1000 = 1310 and 54 + 250 = 304.
  expectAt(frame.tiles[150].at, {1310.0F, 304.0F}, "tile 150");
  expectAt(frame.tiles[150].labelAt, {1324.5F, 322.0F}, "label 150");

  EXPECT_EQ(frame.attempts.text, "Attempts: 42");
  // Twelve characters of 20 make 240, so x is (1920 - 240) / 2 = 840; y is 90 % of 1080.
  expectAt(frame.attempts.at, {840.0F, 972.0F}, "attempts");
  EXPECT_EQ(rgba(frame.attempts.colour), AttemptsColour);
  EXPECT_FLOAT_EQ(frame.attempts.xScale, 2.0F);
  EXPECT_FLOAT_EQ(frame.attempts.yScale, 2.0F);

  // Tile 57 in each of its three colours.
  EXPECT_EQ(rgba(frame.tiles[57].box), (Rgba{0, 195, 0, 150})) << "unlocked with 2 hits";
  // The two hits stay in the counts, which shows that a locked tile ignores its count.
  probe.unlockedSpeeds()[57] = false;
  EXPECT_EQ(boxOf(57), Locked) << "locked";
  highlight(57, 1.5F);
  // Blue is 1.5 / 3 * 255 = 127.5, cut down to 127.
  EXPECT_EQ(boxOf(57), (Rgba{255, 255, 127, 220})) << "highlighted at 1.5 s";
}

TEST_F(OverlayTest, AnUnlockedTileGetsDarkerGreenWithEveryHitAndStaysDefinedForHandEditedCounts) {
  struct Case {
    std::int32_t hits;
    int green;
  };
  // Green is 255 - 30 * hits, held between 50 and 255: 6 hits give 75, while 7 would give 45 and
  // are raised to 50. INT_MAX / 30 + 1 is the smallest count whose product with 30 no longer fits
  // 32 bits, so the limit has to hold without that product wrapping round.
  const Case cases[] = {{0, 255},      {1, 225},
                        {2, 195},      {3, 165},
                        {4, 135},      {5, 105},
                        {6, 75},       {7, 50},
                        {8, 50},       {100, 50},
                        {-1, 255},     {-40, 255},
                        {INT_MAX, 50}, {INT_MAX / 30 + 1, 50},
                        {INT_MIN, 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE("hits " + std::to_string(c.hits));
    unlock(57, c.hits);
    EXPECT_EQ(boxOf(57), (Rgba{0, c.green, 0, 150}));
  }
}

TEST_F(OverlayTest, TheHighlightFadesFromWhiteToYellowAsItsTimerRunsOut) {
  struct Case {
    float secondsLeft;
    int blue;
  };
  // Blue is the share of three seconds left times 255, with the fraction dropped. 2.0 s gives 170,
  // 3/255 s gives exactly 1, and the next smaller float already gives 0. Above three seconds the
  // value stays at 255; 30 s would otherwise give 2550.
  const Case cases[] = {{3.0F, 255},
                        {2.0F, 170},
                        {1.5F, 127},
                        {3.0F / 255.0F, 1},
                        {std::nextafter(3.0F / 255.0F, 0.0F), 0},
                        {0.001F, 0},
                        // Never set by a goal, but no timer value may overflow the channel.
                        {30.0F, 255},
                        {1e30F, 255},
                        {std::numeric_limits<float>::infinity(), 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE("seconds left " + std::to_string(c.secondsLeft));
    highlight(57, c.secondsLeft);
    EXPECT_EQ(boxOf(57), (Rgba{255, 255, c.blue, 220}));
  }
}

TEST_F(OverlayTest, ALabelIsCentredOnTheCellPitchByItsNumberOfDigits) {
  struct Case {
    std::size_t tile;
    const char *label;
    float across;
  };
  // A digit counts as 7 wide and the cell as 50, the pitch, not the 48 of the box: (50 - 7) / 2 =
  // 21.5, (50 - 14) / 2 = 18 and (50 - 21) / 2 = 14.5.
  const Case cases[] = {{7, "7", 21.5F}, {42, "42", 18.0F}, {123, "123", 14.5F}};
  const Frame frame = draw();
  ASSERT_FALSE(frame.tiles.empty());
  for (const Case &c : cases) {
    const TileDrawn &drawn = frame.tiles[c.tile];
    EXPECT_EQ(drawn.label, c.label);
    expectAt(drawn.labelAt, {drawn.at.X + c.across, drawn.at.Y + 18.0F},
             std::string("label ") + c.label);
  }
}

TEST_F(OverlayTest, TheGridFollowsTheCanvasSizeAndRunsOffANarrowCanvasUnscaled) {
  struct Case {
    Vector2 size;
    float left;
    float top;
  };
  // Left is (width - 1300) / 2 and top is height / 20. At 1280 the grid is wider than the canvas,
  // so left becomes -10 and the tiles keep their size and spacing; 768 / 20 gives the fractional
  // 38.4.
  const Case cases[] = {{{1920, 1080}, 310.0F, 54.0F},
                        {{1280, 720}, -10.0F, 36.0F},
                        {{2560, 1440}, 630.0F, 72.0F},
                        {{1366, 768}, 33.0F, 38.4F}};
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.size.X) + "x" + std::to_string(c.size.Y);
    SCOPED_TRACE(name);
    const Frame frame = draw(c.size);
    ASSERT_FALSE(frame.tiles.empty());
    expectAt(frame.tiles[0].at, {c.left, c.top}, "tile 0");
    // Tile 25 closes the row, 25 steps of 50 from the left edge; 26 wraps to the next row at every
    // canvas size.
    expectAt(frame.tiles[25].at, {c.left + 1250.0F, c.top}, "last of the first row");
    expectAt(frame.tiles[26].at, {c.left, c.top + 50.0F}, "first of the second row");
    expectAt(frame.tiles[150].at, {c.left + 1000.0F, c.top + 250.0F}, "tile 150");
    expectAt(frame.tiles[150].size, {48.0F, 48.0F}, "box size");
    const float height = static_cast<float>(c.size.Y);
    // No shots are set here, so the text is "Attempts: 0": 11 characters of 20 make the 220.
    expectAt(frame.attempts.at, {(static_cast<float>(c.size.X) - 220.0F) * 0.5F, height * 0.9F},
             "attempts");
  }
}

TEST_F(OverlayTest, OutsideAGameNothingReachesTheCanvas) {
  // Counter, unlocked tile and running highlight are all set, so the empty canvas can only come
  // from the game check.
  probe.shotCounter() = 42;
  unlock(57, 2);
  highlight(57, 3.0F);
  host.setInGame(false);
  clearTrace();

  RecordingCanvas canvas({1920, 1080});
  host.drawFrame(canvas);
  EXPECT_TRUE(canvas.calls().empty());
  // The frame asks the host this one question and stops, before even the canvas size is requested.
  EXPECT_EQ(trace(), (std::vector<std::string>{"GameWrapper::IsInGame"}));
}

TEST_F(OverlayTest, NoTileOrARunOutTimerHighlightsNothing) {
  struct Case {
    const char *name;
    std::int32_t lastScored;
    float secondsLeft;
  };
  // Each row takes away one condition of the highlight. A NaN compares false with every number, so
  // it has to end up with the timers that have run out.
  const Case cases[] = {{"no goal on a tile yet", Velorim::NoTile, 3.0F},
                        {"timer at zero", 57, 0.0F},
                        {"timer below zero", 57, -0.25F},
                        {"timer at zero on a locked tile", 58, 0.0F},
                        {"timer not a number", 57, std::numeric_limits<float>::quiet_NaN()}};
  unlock(57, 2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    highlight(c.lastScored, c.secondsLeft);
    const Frame frame = draw();
    ASSERT_FALSE(frame.tiles.empty());
    for (std::size_t tile = 0; tile < frame.tiles.size(); ++tile) {
      // The tile named by the highlight keeps the green of its 2 hits, 255 - 60 = 195, which tells
      // "no highlight" apart from "drawn as locked".
      const Rgba expected = tile == 57 ? Rgba{0, 195, 0, 150} : Locked;
      EXPECT_EQ(rgba(frame.tiles[tile].box), expected) << "tile " << tile;
    }
  }
}

TEST_F(OverlayTest, TheHighlightWinsOverLockedAndUnlockedColoursOfItsTileOnly) {
  struct Case {
    const char *name;
    bool unlocked;
    std::int32_t hits;
  };
  const Case cases[] = {
      {"locked", false, 0}, {"unlocked, no hits", true, 0}, {"unlocked, 7 hits", true, 7}};
  // The neighbours are in different states, 56 unlocked with one hit and 58 locked, so a highlight
  // spilling over to either side would show.
  unlock(56, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    probe.unlockedSpeeds()[57] = c.unlocked;
    probe.tileCounts()[57] = c.hits;
    // A full timer gives blue 255, hence white; its alpha of 220 also differs from the 150 of the
    // other two colours.
    highlight(57, 3.0F);
    const Frame frame = draw();
    ASSERT_FALSE(frame.tiles.empty());
    EXPECT_EQ(rgba(frame.tiles[57].box), (Rgba{255, 255, 255, 220}));
    EXPECT_EQ(rgba(frame.tiles[56].box), (Rgba{0, 225, 0, 150}));
    EXPECT_EQ(rgba(frame.tiles[58].box), Locked);
  }
}

TEST_F(OverlayTest, TheAttemptsLineIsCentredByItsLengthInCharacters) {
  struct Case {
    std::int32_t attempts;
    const char *text;
  };
  // The minus sign counts as a character: "Attempts: -7" is as long as "Attempts: 42". INT_MIN
  // makes 21 characters, 420 wide, so x is 750.
  const Case cases[] = {{0, "Attempts: 0"},
                        {42, "Attempts: 42"},
                        {-7, "Attempts: -7"},
                        {99999, "Attempts: 99999"},
                        {INT_MIN, "Attempts: -2147483648"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    probe.shotCounter() = c.attempts;
    const Frame frame = draw({1920, 1080});
    const auto length = static_cast<float>(std::string(c.text).size());
    EXPECT_EQ(frame.attempts.text, c.text);
    expectAt(frame.attempts.at, {(1920.0F - length * 20.0F) * 0.5F, 972.0F}, "attempts");
  }
  probe.shotCounter() = 0;
  // The width is written out here, so this check does not lean on the length computed in the loop.
  expectAt(draw({1920, 1080}).attempts.at, {(1920.0F - 220.0F) * 0.5F, 972.0F}, "no attempts");
}

// Answers the second size question with another size, as a host would whose picture changed
// size between the two questions.
class ResizedBetweenQuestions final : public hostsim::Canvas {
public:
  ResizedBetweenQuestions(Vector2 first, Vector2 second) : inner_(first), second_(second) {}
  Vector2 size() override {
    // The size changes just before the second answer and stays changed for later questions.
    if (++asked_ == 2) {
      inner_.setSize(second_);
    }
    // Asking the inner canvas also records the question, which keeps the call order equal to
    // expectedOps().
    return inner_.size();
  }
  void setColor(Color color) override { inner_.setColor(color); }
  void setPosition(Vector2F position) override { inner_.setPosition(position); }
  void fillBox(Vector2F boxSize) override { inner_.fillBox(boxSize); }
  void drawString(std::string_view text, float xScale, float yScale) override {
    inner_.drawString(text, xScale, yScale);
  }
  [[nodiscard]] const RecordingCanvas &recorded() const { return inner_; }

private:
  RecordingCanvas inner_;
  Vector2 second_;
  int asked_ = 0;
};

TEST_F(OverlayTest, TheAttemptsLineCentresOnTheSecondWidthButKeepsTheFirstHeight) {
  probe.shotCounter() = 42;
  ResizedBetweenQuestions canvas({1920, 1080}, {1280, 720});
  // The frame is drawn directly because draw() makes a canvas of its own.
  host.drawFrame(canvas);
  const Frame frame = readFrame(canvas.recorded().calls());
  ASSERT_EQ(frame.ops, expectedOps());
  expectAt(frame.tiles[0].at, {310.0F, 54.0F}, "tile 0");
  // x follows the new width, (1280 - 240) / 2 = 520, while y remains 90 % of the first height; 720
  // would give 648.
  expectAt(frame.attempts.at, {(1280.0F - 240.0F) * 0.5F, 972.0F}, "attempts");
}

} // namespace
} // namespace velorim::testing
