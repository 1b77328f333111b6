// hostsim's live window as a person sees it: on a virtual X server, driven by key presses sent
// through the server, read back with screenshots.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "LiveTest.h"
#include "PngImage.h"
#include "XServer.h"
#include "hostsim/CairoCanvas.h"

namespace velorim::live_testing {

namespace {

using namespace std::chrono_literals;
using velorim::testing::PngImage;
using velorim::testing::Rgb;

// A canvas that fits the virtual screen whole, so that a window pixel is a canvas pixel.
constexpr Vector2 Canvas{1400, 400};
constexpr int ScreenWidth = 1600;
constexpr int ScreenHeight = 1000;

// Where a tile's box starts on `Canvas`, as the overlay lays the grid out, and a point inside the
// box clear of its label.
struct TilePoint {
  int x;
  int y;
};
TilePoint insideTile(int tile) {
  const int left = (Canvas.X - 1300) / 2;
  const int top = Canvas.Y / 20;
  return {tile % 26 * 50 + left + 4, tile / 26 * 50 + top + 4};
}

// What the snapshot renderer paints at `point` for a tile box of `colour`.
Rgb rendererPixel(TilePoint point, hostsim::Color colour) {
  hostsim::CairoCanvas canvas(Canvas);
  canvas.setColor(colour);
  canvas.setPosition({static_cast<float>(point.x - 4), static_cast<float>(point.y - 4)});
  canvas.fillBox({48.0F, 48.0F});
  const hostsim::PixelView pixels = canvas.pixels();
  std::uint32_t word = 0;
  std::memcpy(&word,
              pixels.data + static_cast<std::ptrdiff_t>(point.y) * pixels.stride +
                  static_cast<std::ptrdiff_t>(point.x) * 4,
              sizeof word);
  return {static_cast<int>((word >> 16U) & 0xFFU), static_cast<int>((word >> 8U) & 0xFFU),
          static_cast<int>(word & 0xFFU)};
}

// The highlight's blue channel that paints `seen`, if any does: the highlight is white to
// yellow, (255, 255, blue, 220).
std::optional<int> highlightBlue(TilePoint point, Rgb seen) {
  for (int blue = 0; blue <= 255; ++blue) {
    if (rendererPixel(point, {255, 255, static_cast<std::uint8_t>(blue), 220}) == seen) {
      return blue;
    }
  }
  return std::nullopt;
}

class LiveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    server_.emplace(ScreenWidth, ScreenHeight, folder_.path() / "xvfb.log");
    if (server_->display().empty()) {
      GTEST_SKIP() << server_->problem();
    }
    for (const char *tool : {"xdotool", "import"}) {
      ASSERT_TRUE(onPath(tool)) << tool << " is not installed (packages xdotool, imagemagick)";
    }
  }

  // hostsim console --window on the virtual screen, its commands written by the test.
  std::unique_ptr<ChildProcess> startConsole(Vector2 canvas) {
    ChildProcess::Options options;
    options.environment = {server_->variable()};
    options.pipeInput = true;
    options.output = folder_.path() / "hostsim.out";
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{HOSTSIM_PATH, "console", "--window", "--canvas",
                                 std::to_string(canvas.X) + "x" + std::to_string(canvas.Y),
                                 "--module", VELORIM_MODULE_PATH, "--data", data().string(),
                                 "--quiet"},
        options);
  }

  // hostsim run --window of `script` on the virtual screen, at the canvas that fits it whole.
  std::unique_ptr<ChildProcess> startRun(const std::filesystem::path &script) {
    ChildProcess::Options options;
    options.environment = {server_->variable()};
    options.output = folder_.path() / "hostsim.out";
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{HOSTSIM_PATH, "run", "--window", "--canvas", "1400x400",
                                 "--module", VELORIM_MODULE_PATH, "--data", data().string(),
                                 "--quiet", script.string()},
        options);
  }

  Finished x(const std::vector<std::string> &arguments) const {
    return runToEnd(arguments, {server_->variable()});
  }

  // The window hostsim opened, found by its title.
  std::string findWindow() const {
    std::string window;
    eventually([&] {
      const Finished found = x({"xdotool", "search", "--onlyvisible", "--name", "^hostsim: "});
      window = found.out.substr(0, found.out.find('\n'));
      return found.status == 0 && !window.empty();
    });
    return window;
  }

  std::string title(const std::string &window) const {
    std::string name = x({"xdotool", "getwindowname", window}).out;
    return name.substr(0, name.find('\n'));
  }

  bool titleSays(const std::string &window, const std::vector<std::string> &parts) const {
    return eventually([&] {
      const std::string now = title(window);
      return std::all_of(parts.begin(), parts.end(), [&now](const std::string &part) {
        return now.find(part) != std::string::npos;
      });
    });
  }

  // The count in the title's "N frames shown"; 0 when it shows none.
  static std::uint64_t framesShown(const std::string &title) {
    const std::string::size_type end = title.find(" frames shown");
    if (end == std::string::npos) {
      return 0;
    }
    const std::string::size_type start = title.rfind(' ', end - 1);
    const std::string number = title.substr(start + 1, end - start - 1);
    return number.empty() || number.find_first_not_of("0123456789") != std::string::npos
               ? 0
               : std::stoull(number);
  }

  std::filesystem::path screenshot(const std::string &window, const std::string &name) const {
    std::filesystem::path file = folder_.path() / name;
    EXPECT_EQ(x({"import", "-window", window, "png:" + file.string()}).status, 0);
    return file;
  }

  bool logHas(const std::string &line) const {
    const std::string log = readFile(data() / "console.log");
    return log.find(line + "\n") != std::string::npos;
  }

  [[nodiscard]] std::filesystem::path data() const { return folder_.path() / "data"; }
  [[nodiscard]] std::string output() const { return readFile(folder_.path() / "hostsim.out"); }

  RunFolder folder_;
  std::optional<XServer> server_;
};

TEST_F(LiveWindowTest, AGoalFromTheKeysLightsItsTileFadesItLiveAndEndsInTheSnapshotsColours) {
  const auto hostsim = startConsole(Canvas);
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no hostsim window appeared; hostsim said:\n" << output();

  hostsim->write("load\n");
  // The read-back's timed steps run while the console waits for its next line.
  ASSERT_TRUE(eventually([&] { return logHas("Shot counter loaded: 0"); })) << output();

  ASSERT_EQ(x({"xdotool", "windowfocus", "--sync", window}).status, 0);
  std::vector<std::string> keys{"xdotool", "key", "--delay", "20"};
  keys.insert(keys.end(), 6, "Page_Up");
  keys.insert(keys.end(), 7, "Up");
  keys.emplace_back("space");
  ASSERT_EQ(x(keys).status, 0);
  // The title shows the host's own figures and nothing of the plug-in's.
  ASSERT_TRUE(titleSays(window, {"67 KPH", "in game", "server valid"})) << title(window);
  const std::string playing = title(window);
  EXPECT_EQ(playing.find("Attempts"), std::string::npos) << playing;
  EXPECT_EQ(playing.find("breach"), std::string::npos) << playing;
  // While the game is on, frames are shown 60 times a second, and the title counts them.
  const std::uint64_t shown = framesShown(playing);
  EXPECT_TRUE(eventually([&] { return framesShown(title(window)) > shown + 30; }))
      << playing << " / " << title(window);

  ASSERT_EQ(x({"xdotool", "key", "g"}).status, 0);
  ASSERT_TRUE(eventually([&] { return logHas("Shot counter saved: 1"); })) << output();
  const TilePoint scored = insideTile(67);
  const TilePoint locked = insideTile(3);
  // The highlight counts down with the samples of the ball's speed, which need a valid game
  // state. A few frames after the goal the game state is taken away, which holds the tile
  // part-way through its fade, still drawn, for as long as the screenshots take, however slow the
  // machine.
  const std::uint64_t atGoal = framesShown(title(window));
  ASSERT_TRUE(eventually([&] { return framesShown(title(window)) >= atGoal + 3; }))
      << title(window);
  hostsim->write("server none\n");
  ASSERT_TRUE(titleSays(window, {"no server"})) << title(window);
  const auto held = screenshot(window, "held.png");
  const auto heldBlue = highlightBlue(scored, PngImage(held).at(scored.x, scored.y));
  ASSERT_TRUE(heldBlue.has_value()) << "the scored tile is not lit a few frames after its goal";
  // The goal lights the tile at full blue; frames after it show it fading, still lit.
  EXPECT_LT(*heldBlue, 255);
  EXPECT_GT(*heldBlue, 0);
  EXPECT_EQ(PngImage(screenshot(window, "held-again.png")).at(scored.x, scored.y),
            PngImage(held).at(scored.x, scored.y))
      << "the fade went on with no game state";
  hostsim->write("server valid\n");
  // The highlight lasts three seconds of vehicle input; after it the tile shows its count.
  std::filesystem::path settled;
  eventually(
      [&] {
        settled = screenshot(window, "settled.png");
        return PngImage(settled).at(scored.x, scored.y) == rendererPixel(scored, {0, 225, 0, 150});
      },
      60s);
  hostsim->write("snapshot frame.png\n");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data() / "frame.png"); }));

  ASSERT_EQ(x({"xdotool", "key", "Escape"}).status, 0);
  ASSERT_EQ(hostsim->waitForExit(15s), std::optional<int>(0)) << output();
  EXPECT_TRUE(logHas("Saved speeds, shotCounter, and tileCounts on unload.")) << output();
  EXPECT_NE(readFile(data() / "config.cfg").find("velorim_shots \"1\""), std::string::npos);

  const PngImage frame(data() / "frame.png");
  const PngImage shot(settled);
  ASSERT_EQ(shot.width(), Canvas.X);
  ASSERT_EQ(shot.height(), Canvas.Y);
  // The same state drawn by the same renderer: the window shows the snapshot's pixels.
  EXPECT_EQ(frame.at(scored.x, scored.y), rendererPixel(scored, {0, 225, 0, 150}));
  EXPECT_EQ(frame.at(locked.x, locked.y), rendererPixel(locked, {0, 0, 0, 150}));
  EXPECT_EQ(shot.at(scored.x, scored.y), frame.at(scored.x, scored.y));
  EXPECT_EQ(shot.at(locked.x, locked.y), frame.at(locked.x, locked.y));
  // Mid-highlight, a locked tile is drawn as it is after it.
  EXPECT_EQ(PngImage(held).at(locked.x, locked.y), frame.at(locked.x, locked.y));

  if (const char *keep = std::getenv("VELORIM_KEEP_WINDOW_SCREENSHOT")) {
    std::filesystem::copy_file(held, keep, std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(LiveWindowTest, ACanvasLargerThanTheScreenIsShownScaledToFitIt) {
  const auto hostsim = startConsole({1920, 1080});
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no hostsim window appeared; hostsim said:\n" << output();
  const Finished geometry = x({"xdotool", "getwindowgeometry", window});
  // 1920 x 1080 at 1600 / 1920: the screen's width, the canvas's shape.
  EXPECT_NE(geometry.out.find("Geometry: 1600x900"), std::string::npos) << geometry.out;
  const PngImage shot(screenshot(window, "scaled.png"));
  EXPECT_EQ(shot.width(), 1600);
  EXPECT_EQ(shot.height(), 900);

  ASSERT_EQ(x({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x({"xdotool", "key", "Escape"}).status, 0);
  EXPECT_EQ(hostsim->waitForExit(15s), std::optional<int>(0)) << output();
}

TEST_F(LiveWindowTest, ARunShowsItsFramesAndClosesTheWindowAtTheScriptsEnd) {
  const std::filesystem::path script = folder_.path() / "goal.session";
  // The ball's speed reaches the plug-in through vehicle input, which only play gives.
  std::ofstream(script) << "load\nidle 3.1\ngame on\nkph 67\nplay 0.1\ngoal\nplay 3.2\n"
                           "snapshot frame.png\nidle 5\n";
  const auto hostsim = startRun(script);
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no hostsim window appeared; hostsim said:\n" << output();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data() / "frame.png"); }));
  // The last frame stays in the window while the script idles: the screenshots follow the
  // window until it shows that frame's tiles, the scored one lit, the other locked.
  std::optional<PngImage> shot;
  eventually([&] {
    shot.emplace(screenshot(window, "idle.png"));
    return shot->at(insideTile(67).x, insideTile(67).y) ==
               rendererPixel(insideTile(67), {0, 225, 0, 150}) &&
           shot->at(insideTile(3).x, insideTile(3).y) ==
               rendererPixel(insideTile(3), {0, 0, 0, 150});
  });
  ASSERT_EQ(hostsim->waitForExit(15s), std::optional<int>(0)) << output();
  const PngImage frame(data() / "frame.png");
  for (const TilePoint point : {insideTile(67), insideTile(3)}) {
    EXPECT_EQ(shot->at(point.x, point.y), frame.at(point.x, point.y));
  }
  EXPECT_EQ(frame.at(insideTile(67).x, insideTile(67).y),
            rendererPixel(insideTile(67), {0, 225, 0, 150}));
}

// The longest run of rows, down the column `x`, that the canvas paints (anything but the black
// of the window's bars).
int paintedRows(const PngImage &shot, int x) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < shot.height(); ++y) {
    if (shot.at(x, y) != Rgb{0, 0, 0}) {
      first = first < 0 ? y : first;
      last = y;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(LiveWindowTest, AResizedWindowKeepsTheCanvasShapeWithBarsAroundIt) {
  const auto hostsim = startConsole(Canvas);
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no hostsim window appeared; hostsim said:\n" << output();
  ASSERT_EQ(x({"xdotool", "windowsize", "--sync", window, "700", "700"}).status, 0);
  // 1400 x 400 in a 700 x 700 window: 700 x 200, centred, black above and below.
  std::optional<PngImage> shot;
  ASSERT_TRUE(eventually([&] {
    shot.emplace(screenshot(window, "resized.png"));
    return shot->width() == 700 && shot->height() == 700 && paintedRows(*shot, 350) == 200;
  })) << "the canvas fills "
      << (shot ? paintedRows(*shot, 350) : 0) << " rows of the window";
  EXPECT_EQ(shot->at(350, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(shot->at(350, 690), (Rgb{0, 0, 0}));
  EXPECT_NE(shot->at(350, 350), (Rgb{0, 0, 0}));

  ASSERT_EQ(x({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x({"xdotool", "key", "Escape"}).status, 0);
  EXPECT_EQ(hostsim->waitForExit(15s), std::optional<int>(0)) << output();
}

TEST_F(LiveWindowTest, ClosingTheWindowBeforeTheScriptsEndNamesTheLineItStoppedIn) {
  const std::filesystem::path script = folder_.path() / "long.session";
  std::ofstream(script) << "load\nidle 3.1\ngoal\nidle 600\ngoal\n";
  const auto hostsim = startRun(script);
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no hostsim window appeared; hostsim said:\n" << output();
  ASSERT_TRUE(eventually([&] { return logHas("Shot counter saved: 1"); })) << output();
  ASSERT_EQ(x({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x({"xdotool", "key", "Escape"}).status, 0);
  // The status the help names for it, and the line the scripts stopped in.
  ASSERT_EQ(hostsim->waitForExit(15s), std::optional<int>(4)) << output();
  EXPECT_NE(output().find("hostsim: the window was closed during " + script.string() +
                          ":4 (idle 600); the scripts stopped there"),
            std::string::npos)
      << output();
  // It closed as a game does: the module unloaded, which saved.
  EXPECT_TRUE(logHas("Saved speeds, shotCounter, and tileCounts on unload.")) << output();
  EXPECT_NE(readFile(data() / "config.cfg").find("velorim_shots \"1\""), std::string::npos);
}

// The X server dropping the window (a window killed, a server gone) ends the console as a
// hang-up does: the module unloaded and saved, the terminal as it was, status 129. Xlib's own
// handling ends the process there and then, with the terminal still in the editor's mode.
TEST_F(LiveWindowTest, LosingTheDisplayClosesTheConsoleAsAHangUpAndGivesTheTerminalBack) {
  ASSERT_TRUE(onPath("tmux")) << "tmux is not installed (the test command installs it)";
  const std::filesystem::path socket = folder_.path() / "tmux.socket";
  const auto tmux = [&socket](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket.string(), "-f", "/dev/null"});
    return runToEnd(arguments, {"TERM=xterm"});
  };
  const std::filesystem::path after = folder_.path() / "after.txt";
  // The shell notes the status and the terminal's modes once hostsim has gone.
  const std::string command = server_->variable() + " '" + std::string(HOSTSIM_PATH) +
                              "' console --window --canvas 1400x400 --module '" +
                              VELORIM_MODULE_PATH + "' --data '" + data().string() +
                              "'; echo \"status $?\" > '" + after.string() + "'; stty -a >> '" +
                              after.string() + "'; sleep 600";
  ASSERT_EQ(tmux({"new-session", "-d", "-x", "120", "-y", "30", command}).status, 0);
  struct Server {
    std::function<Finished(std::vector<std::string>)> tmux;
    ~Server() { tmux({"kill-server"}); }
  } const server{tmux};
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << "no hostsim window appeared";
  ASSERT_EQ(tmux({"send-keys", "-t", "0", "-l", "load"}).status, 0);
  ASSERT_EQ(tmux({"send-keys", "-t", "0", "Enter"}).status, 0);
  ASSERT_TRUE(eventually([&] { return logHas("Shot counter loaded: 0"); }))
      << tmux({"capture-pane", "-p", "-t", "0"}).out;
  ASSERT_EQ(tmux({"send-keys", "-t", "0", "-l", "goal"}).status, 0);
  ASSERT_EQ(tmux({"send-keys", "-t", "0", "Enter"}).status, 0);
  ASSERT_TRUE(eventually([&] { return logHas("Shot counter saved: 1"); }))
      << tmux({"capture-pane", "-p", "-t", "0"}).out;

  ASSERT_EQ(x({"xdotool", "windowkill", window}).status, 0);
  ASSERT_TRUE(eventually([&] { return readFile(after).find("speed") != std::string::npos; }))
      << tmux({"capture-pane", "-p", "-t", "0"}).out;
  const std::string noted = readFile(after);
  EXPECT_EQ(noted.rfind("status 129\n", 0), 0U) << noted;
  // The line editor's modes are undone: the terminal reads lines and echoes again.
  EXPECT_EQ(noted.find("-icanon"), std::string::npos) << noted;
  EXPECT_EQ(noted.find("-echo "), std::string::npos) << noted;
  const std::string screen = tmux({"capture-pane", "-p", "-J", "-t", "0"}).out;
  EXPECT_NE(screen.find("hostsim: the window's display went away; the module was unloaded"),
            std::string::npos)
      << screen;
  EXPECT_TRUE(logHas("Saved speeds, shotCounter, and tileCounts on unload."));
  EXPECT_NE(readFile(data() / "config.cfg").find("velorim_shots \"1\""), std::string::npos);
}

} // namespace

} // namespace velorim::live_testing
