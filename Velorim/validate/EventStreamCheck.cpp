// Random event streams: ticks with any velocity, goals, frames of any size, resets, hand-edited
// variables, the game switching on and off, time passing and restarts; after every event the
// plug-in's observable state must still make sense.
//
// The state is read from what the module shows, never from its memory: the overlay of a recorded
// frame (the colour of a tile tells locked, unlocked and its hit count up to 7, or highlighted
// and how much of the highlight is left; the attempts line tells the attempt count), the host's
// trace (which variables the plug-in wrote) and the saved texts after each "writeconfig".
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>

#include "Overlay.h"
#include "Profile.h"
#include "SavedStates.h"
#include "SavedTextReading.h"
#include "hostsim/validator/Check.h"

namespace hostsim::validate {

namespace {

// The position in this array is the key to `trusted_`, `present_` and `savedTexts`: 0 is the
// speeds, 1 the attempts, 2 the counts. Code further down uses those indices as bare numbers, so a
// reordering here has to be carried through to each of them.
constexpr const char *VariableNames[] = {"velorim_speeds", "velorim_shots", "velorim_counts"};

// Mixes four sources by weight: 45% ordinary velocities in any direction, 15% aimed at a tile, 10%
// fixed magnitudes along one axis, and 30% with each component drawn by itself, where it may be no
// ordinary number at all.
Vector randomVelocity(Random &random) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float Inf = std::numeric_limits<float>::infinity();
  auto component = [&](float usual) {
    // Five of the twelve outcomes replace the usual value, so about one vector in five from this
    // branch, (7/12)^3, keeps all three usual components.
    switch (random.below(12)) {
    case 0:
      return NaN;
    case 1:
      return random.chance(50) ? Inf : -Inf;
    case 2:
      // Finite, but the square of even the smallest of these, 1e20, is beyond the range of float,
      // so a speed computed in float overflows to infinity from finite input.
      return static_cast<float>(random.between(1e20, 3.4e38)) * (random.chance(50) ? 1.0F : -1.0F);
    case 3:
      // The factor stays below 2^20, so the product is below 2^-129: zero or a subnormal, whose
      // square underflows to zero in float.
      return std::numeric_limits<float>::denorm_min() * static_cast<float>(random.below(1 << 20));
    case 4:
      return -0.0F;
    default:
      return usual;
    }
  };
  const auto roll = random.below(100);
  if (roll < 45) {
    // A length with a heading and an elevation: the squares of the three components sum to the
    // square of `magnitude`, so the speed is spread over 0 to 4500 whatever the direction.
    const double magnitude = random.between(0.0, 4500.0);
    const double a = random.between(0.0, 6.283185307179586);
    const double b = random.between(-1.5707963267948966, 1.5707963267948966);
    return Vector{static_cast<float>(magnitude * std::cos(a) * std::cos(b)),
                  static_cast<float>(magnitude * std::sin(a) * std::cos(b)),
                  static_cast<float>(magnitude * std::sin(b))};
  }
  if (roll < 60) {
    return velocityForTile(static_cast<std::int32_t>(random.below(151)));
  }
  if (roll < 70) {
    static constexpr float Edges[] = {0.0F,    1000.0F, 1375.0F, 4180.0F,
                                      4181.0F, 13.8F,   13.9F,   4184.0F};
    return Vector{Edges[random.below(std::size(Edges))], 0.0F, 0.0F};
  }
  // The elements of a braced list are evaluated left to right, so the components take their random
  // draws in a fixed order. Function arguments would not promise that.
  return Vector{component(static_cast<float>(random.between(-3000.0, 3000.0))),
                component(static_cast<float>(random.between(-3000.0, 3000.0))),
                component(static_cast<float>(random.between(-3000.0, 3000.0)))};
}

// A text a person could type into one of the variables, valid or not.
std::string randomVariableText(Random &random) {
  // Besides plain numbers, the list has signs, leading zeros, white space before and after,
  // trailing letters, and the limits of a 32-bit integer together with the first value beyond
  // each.
  static constexpr const char *Fields[] = {"0",           "7",
                                           " 7",          "+7",
                                           "007",         "7 ",
                                           "7x",          "7.9",
                                           "7e3",         "0x1F",
                                           "-4",          "2147483647",
                                           "-2147483648", "2147483648",
                                           "-2147483649", "",
                                           " ",           "abc",
                                           "-",           "+ 5",
                                           "\t\n\v\f\r9", "99999999999999999999",
                                           "\xC3\xA9",    "1",
                                           "12"};
  std::string text;
  switch (random.below(6)) {
  case 0: { // a counts text
    // Gives 0 to 199 fields, so the text can fall short of the 151 tiles or run past them.
    const auto fields = random.below(200);
    for (std::uint64_t i = 0; i < fields; ++i) {
      text += Fields[random.below(std::size(Fields))];
      // A comma follows every field but the last, which gets one half of the time. A doubled comma
      // adds an empty field in the middle and shifts the later fields by one tile.
      if (i + 1 < fields || random.chance(50)) {
        text += random.chance(3) ? ",," : ",";
      }
    }
    if (random.chance(10)) {
      text = "," + text;
    }
    break;
  }
  case 1: { // a speeds text
    const auto length = random.below(220);
    // Four of the ten entries are flags and the rest are not. The array has no terminator, so
    // `sizeof` is exactly the number of choices, and the '\0' among them ends up inside the string
    // as an ordinary character.
    static constexpr char Characters[] = {'0', '1', '1', '0', 'x', ' ', '2', '\xFF', '\0', ','};
    for (std::uint64_t i = 0; i < length; ++i) {
      text.push_back(Characters[random.below(sizeof Characters)]);
    }
    break;
  }
  case 2: // one field
    text = Fields[random.below(std::size(Fields))];
    break;
  case 3: { // long
    // Without commas this is one number of at least 1000 digits, far beyond any integer type. With
    // a comma at index 3, 7, 11 and so on it becomes hundreds of three-digit fields,
    // "999,999,...".
    text.assign(static_cast<std::size_t>(1000 + random.below(20000)),
                random.chance(50) ? '1' : '9');
    if (random.chance(50)) {
      for (std::size_t i = 3; i < text.size(); i += 4) {
        text[i] = ',';
      }
    }
    break;
  }
  case 4: { // bytes
    const auto length = random.below(64);
    for (std::uint64_t i = 0; i < length; ++i) {
      text.push_back(static_cast<char>(random.below(256)));
    }
    break;
  }
  default: { // the plug-in's own form of some progress
    // The text is well formed, but it may belong to another variable than the one being edited,
    // since event() picks the target separately. A counts text can therefore land in
    // `velorim_speeds`.
    Progress progress = randomProgress(random);
    const ConfigValues texts = canonicalTexts(progress);
    text = texts.at(VariableNames[random.below(3)]);
    break;
  }
  }
  return text;
}

// Returns zero to three words, each with a space in front, so the result can be appended straight
// to a command name. Whether a quote is still open at the end depends on the mix, which is why
// event() asks the host for the outcome instead of predicting it.
std::string randomWords(Random &random) {
  static constexpr const char *Words[] = {"now", "\"quoted words\"", "--all", "\xC3\xA9t\xC3\xA9",
                                          "0",   "\"unclosed",       "\\",    "velorim_fullreset"};
  std::string words;
  const auto count = random.below(4);
  for (std::uint64_t i = 0; i < count; ++i) {
    words += " ";
    words += Words[random.below(std::size(Words))];
  }
  return words;
}

std::string describe(Vector v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", static_cast<double>(v.X),
                static_cast<double>(v.Y), static_cast<double>(v.Z));
  return buffer;
}

// Makes arbitrary bytes printable on one line of a report: at most the first 40 are shown, those
// outside printable ASCII as \xNN, and a longer text ends with its full size in bytes.
std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    // Where char is signed, a byte such as 0xC3 would be negative, and %02X would then print it
    // sign-extended to more than two digits.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + (text.size() > 40 ? "...\" (" + std::to_string(text.size()) + " bytes)" : "\"");
}

// Drives one plug-in and keeps a small model of it beside it. Each event acts on the rig, updates
// the model and is classed as a `Change`; after() then compares a fresh look at the overlay with
// the previous one and with the model. The callbacks set in start() capture `this`, so a Stream
// must stay where it was constructed.
class Stream {
public:
  explicit Stream(CheckContext &context) : context_(context) {
    // The first life begins with no saved values. start() has to come before look(), which puts
    // `traceSink_` back, and `previous_` must be filled before the first event, because after()
    // compares against it.
    rig_ = std::make_unique<Rig>(context.options.module, ConfigValues{});
    start();
    previous_ = look();
  }

  void run() {
    const std::int64_t events = context_.options.events;
    for (std::int64_t step = 1; step <= events; ++step) {
      event(step);
    }
    context_.at(events, "the stream's end");
    rig_->unload();
    context_.figure("events", events);
    context_.figure("restarts", restarts_);
    context_.figure("writeconfigs_checked", writeconfigsChecked_);
  }

private:
  // What an event is allowed to have altered; after() selects its rules by this. `Nothing` is the
  // strictest and covers ticks, frames, hand edits, switches, and time in which no timed step ran.
  enum class Change : std::uint8_t {
    Nothing,
    GoalOnTile,
    GoalOffTiles,
    Reset,
    TimedSteps,
    Restart
  };

  // Prepares the current rig for a new life and loads the plug-in. It runs once per rig, since the
  // callbacks belong to that rig's host. They are set before load(), so a variable written during
  // loading is noticed too.
  void start() {
    Host &host = rig_->host();
    // Counted before the plug-in is loaded, so these are the wrappers the host holds for itself.
    // After unload the count has to be back at this value.
    hostsOwn_ = host.liveWrappers();
    host.onConfigWritten([this](const ConfigValues &) { configWritten_ = true; });
    traceSink_ = [this](std::string_view line) {
      constexpr std::string_view SetValue = "CVarWrapper::setValue ";
      if (line.substr(0, SetValue.size()) == SetValue) {
        const std::string_view rest = line.substr(SetValue.size());
        for (std::size_t i = 0; i < 3; ++i) {
          const std::string_view name = VariableNames[i];
          // The space after the name is required so that a longer name starting with the same
          // letters does not count as a match.
          if (rest.substr(0, name.size()) == name && rest.size() > name.size() &&
              rest[name.size()] == ' ') {
            trusted_[i] = true;
          }
        }
      }
    };
    host.setTraceSink(traceSink_);
    for (std::size_t i = 0; i < 3; ++i) {
      // The values now come from the saved configuration or a default, not from a write of this
      // life, so checkSaved() passes over them until the plug-in writes.
      trusted_[i] = false;
      present_[i] = true;
    }
    // Now and then the host refuses a variable: the plug-in must live without it.
    if (context_.random.chance(15)) {
      const auto refused = context_.random.below(3);
      host.refuseNextRegistration(VariableNames[refused]);
      present_[refused] = false;
    }
    rig_->load();
    // The model starts over together with the rig: outside a game, with a valid game state and
    // ball.
    inGame_ = false;
    stateValid_ = true;
    ballValid_ = true;
    // A goal before any sampled tick is expected to count for a speed of zero, that is for tile 0.
    sampledKph_ = 0.0F;
    expectedHighlight_ = -1;
    // Zeros are right even when the configuration holds counts: until the timed steps read them
    // back, the plug-in shows only what was counted since load.
    knownCounts_ = std::vector<std::int32_t>(151, 0);
  }

  // Draws a frame for the checks with the trace sink detached, so lines traced by this look are
  // not taken for the work of the event. The qualified call is needed because this method hides
  // the free function of the same name.
  OverlayView look() {
    rig_->host().setTraceSink({});
    std::string why;
    const auto view = hostsim::validate::look(*rig_, why);
    rig_->host().setTraceSink(traceSink_);
    if (!view) {
      // This has to end the check, since the next statement dereferences `view`.
      context_.fail(why);
    }
    return *view;
  }

  // Draws one event out of 1000: 30% ticks, 15% goals, 8% frames, 4% resets, 7% hand edits, 1.5%
  // writeconfig, 1% other console lines, 10% switches, 23% passing time and 0.5% restarts.
  void event(std::int64_t step) {
    Random &random = context_.random;
    Host &host = rig_->host();
    // Cleared first, so that after() sees only a configuration write caused by this event.
    configWritten_ = false;
    Change change = Change::Nothing;
    std::int32_t goalTile = -1;
    const auto roll = random.below(1000);
    if (roll < 300) {
      const Vector velocity = randomVelocity(random);
      context_.at(step, "tick " + describe(velocity));
      rig_->tick(velocity);
      // While any of the three switches is off, the model expects the plug-in to keep its last
      // sample. A goal scored then still counts for the older speed.
      if (inGame_ && stateValid_ && ballValid_) {
        sampledKph_ = sampledKph(velocity);
      }
    } else if (roll < 450) {
      // The tile is settled from the model's sample before the goal runs. The switches play no
      // part here: a goal is expected to count in whatever state the game is.
      goalTile = tileFor(sampledKph_);
      context_.at(step, "goal at " + std::to_string(sampledKph_) + " KPH");
      rig_->goal();
      change = goalTile >= 0 ? Change::GoalOnTile : Change::GoalOffTiles;
    } else if (roll < 530) {
      frame(step);
    } else if (roll < 570) {
      const std::string line = "velorim_fullreset" + randomWords(random);
      context_.at(step, "console " + quoted(line));
      // A line with a quote left open is refused whole: no reset ran.
      const bool ran = host.enterConsoleLine(line).kind == ConsoleOutcome::Kind::Command;
      change = ran ? Change::Reset : Change::Nothing;
    } else if (roll < 640) {
      // `change` stays `Nothing`, so after() demands that the overlay does not move: an edited
      // value may reach the plug-in's state only through a later timed read-back.
      const std::size_t variable = random.below(3);
      const std::string text = randomVariableText(random);
      context_.at(step,
                  std::string("hand edit of ") + VariableNames[variable] + " to " + quoted(text));
      // Half of the edits set the text exactly as it is; the others pass through the console's
      // parser, which may split or refuse it.
      if (random.chance(50)) {
        host.setVariableValue(VariableNames[variable], text);
      } else {
        host.enterConsoleLine(std::string(VariableNames[variable]) + " " + text);
      }
      // Cleared after the edit, so the edit has the last word. If the console refused the line,
      // the only cost is that this variable goes unchecked until the plug-in writes it again.
      trusted_[variable] = false;
    } else if (roll < 655) {
      context_.at(step, "console writeconfig");
      host.enterConsoleLine("writeconfig");
      // This save was asked for by the user, not by the plug-in, so the variables may lag behind
      // memory. Attempts that fell on no tile wait in `heldAttempts` for the next write, and
      // comparing `velorim_shots` with the overlay would then fail without cause.
      configWritten_ = false;
    } else if (roll < 665) {
      // Lines that must leave the state alone, among them a near miss of the reset command and
      // variable names without a value.
      static constexpr const char *Lines[] = {"",
                                              "   ",
                                              "velorim_fullreset2",
                                              "\"",
                                              "velorim_speeds",
                                              "velorim_counts",
                                              "unknown words here",
                                              "\xFF\xFE"};
      const char *line = Lines[random.below(std::size(Lines))];
      context_.at(step, std::string("console ") + quoted(line));
      host.enterConsoleLine(line);
    } else if (roll < 765) {
      const GameSwitch flipped = GameSwitch::random(random);
      context_.at(step, flipped.name());
      flipped.setOn(host);
      switch (flipped.kind) {
      case GameSwitch::Kind::Game:
        inGame_ = flipped.on;
        break;
      case GameSwitch::Kind::GameState:
        stateValid_ = flipped.on;
        break;
      case GameSwitch::Kind::Ball:
        ballValid_ = flipped.on;
        break;
      }
    } else if (roll < 995) {
      // Mostly short steps, so that goals and edits fall between the read-backs at 2.0, 2.5 and
      // 3.0 seconds. With uniform draws a step averages 0.285 s and 23% of events are steps, so
      // those three seconds take about 46 events.
      const double seconds =
          random.chance(10) ? random.between(0.0, 3.0) : random.between(0.0, 0.3);
      context_.at(step, "time passes: " + std::to_string(seconds) + " s");
      const std::size_t pending = host.registrations().pendingTimeouts;
      rig_->advance(seconds);
      // A changed number of pending timeouts is the sign that a read-back ran, perhaps several in
      // one long step. Only then may attempts and tiles change without a goal.
      if (host.registrations().pendingTimeouts != pending) {
        change = Change::TimedSteps;
      }
    } else {
      context_.at(step, "restart");
      // This destroys the rig that `host` refers to, so `host` must not be used after this call.
      restart();
      change = Change::Restart;
    }
    after(change, goalTile);
  }

  void frame(std::int64_t step) {
    Random &random = context_.random;
    static constexpr Vector2 Sizes[] = {{0, 0},      {1, 1},     {1, 2000},     {2000, 1},
                                        {1280, 720}, {1300, 50}, {40000, 30000}};
    // Half of the sizes are extremes: empty, a single pixel, very thin, very large. The others are
    // 0 to 4999 in each direction.
    const Vector2 size = random.chance(50) ? Sizes[random.below(std::size(Sizes))]
                                           : Vector2{static_cast<int>(random.below(5000)),
                                                     static_cast<int>(random.below(5000))};
    context_.at(step, "frame " + std::to_string(size.X) + "x" + std::to_string(size.Y));
    RecordingCanvas canvas(size);
    rig_->host().setTraceSink({});
    rig_->host().drawFrame(canvas);
    rig_->host().setTraceSink(traceSink_);
    // Only the game switch decides whether something is drawn. With the game state or the ball
    // invalid, a frame must still hold a readable overlay.
    if (!inGame_) {
      context_.require(canvas.calls().empty(), "something was drawn outside a game");
      return;
    }
    std::string why;
    context_.require(readOverlay(canvas.calls(), size, why).has_value(), why);
  }

  // Unloads the plug-in, checks that it let go of everything, and starts a new one from what was
  // saved. `previous_` keeps the last view of the old life: it is what the saved values are
  // compared with.
  void restart() {
    const Host &old = rig_->host();
    // Before the read-back has run, unload merges the saved values in first (the
    // first-three-seconds check follows that); after it, what it saves is what was in memory.
    const bool readBackDone = old.registrations().pendingTimeouts == 0;
    rig_->unload();
    context_.require(old.registrations() == Registrations{}, "registrations are left after unload");
    context_.require(old.liveWrappers() == hostsOwn_, "host wrappers are still held after unload");
    if (readBackDone) {
      checkSaved(old.savedValues(), previous_, -1);
    }
    // A copy, taken while the old host still exists; `old` dangles after the reset below.
    const ConfigValues saved = old.savedValues();
    // Assigning the new rig directly would construct it while the old one was still alive. The
    // reset keeps the two lives apart.
    rig_.reset();
    rig_ = std::make_unique<Rig>(context_.options.module, saved);
    start();
    ++restarts_;
  }

  // Compares the overlay after an event with the one before it, then brings the model up to date,
  // then checks any saved configuration. The model has to come before checkSaved(), or a goal just
  // scored would be missing from the expected counts.
  void after(Change change, std::int32_t goalTile) {
    const OverlayView now = look();
    // A reference, not a copy, so `previous_` may be replaced only at the very end.
    const OverlayView &before = previous_;
    std::int32_t highlightedTiles = 0;
    for (const TileLook &tile : now.tiles) {
      highlightedTiles += tile.kind == TileLook::Kind::Highlighted ? 1 : 0;
    }
    context_.require(highlightedTiles <= 1,
                     [&] { return std::to_string(highlightedTiles) + " tiles are highlighted"; });

    if (change == Change::GoalOnTile) {
      expectedHighlight_ = goalTile;
    } else if (change == Change::Restart) {
      expectedHighlight_ = -1;
    }
    const std::int32_t highlighted = now.highlighted();
    // No highlight at all is accepted too, so `expectedHighlight_` need not be cleared when the
    // time runs out.
    context_.require(highlighted == -1 || highlighted == expectedHighlight_, [&] {
      return "tile " + std::to_string(highlighted) +
             " is highlighted, the last goal on a tile was " + std::to_string(expectedHighlight_);
    });
    // The blue channel of the highlighted tile stands for the time left, 255 at the full three
    // seconds. No highlight counts as 0, which makes running out an ordinary decrease.
    const auto blue = [](const OverlayView &view) {
      const std::int32_t tile = view.highlighted();
      return tile < 0 ? 0 : view.tiles[static_cast<std::size_t>(tile)].channel;
    };
    if (change == Change::GoalOnTile) {
      context_.require(highlighted == goalTile && blue(now) == 255, [&] {
        return "a goal on tile " + std::to_string(goalTile) +
               " does not start its highlight at full (3 s): tile " + std::to_string(highlighted) +
               " blue " + std::to_string(blue(now));
      });
    } else if (change != Change::Restart) {
      // A goal off the tiles and a reset fall under this rule too: they may let the highlight fade
      // or end it, but not renew it or move it to another tile.
      context_.require(
          blue(now) <= blue(before) && (highlighted == -1 || highlighted == before.highlighted()),
          [&] {
            return "the highlight grew without a goal: blue " + std::to_string(blue(before)) +
                   " became " + std::to_string(blue(now));
          });
    }

    // Attempts.
    switch (change) {
    case Change::GoalOnTile:
    case Change::GoalOffTiles: {
      // At 2147483647 a further goal has to leave the number as it is. A hand-edited
      // `velorim_shots` can bring the count up there.
      const std::int64_t expected =
          std::min<std::int64_t>(before.attempts + 1, std::numeric_limits<std::int32_t>::max());
      context_.require(now.attempts == expected, [&] {
        return "a goal took the attempts from " + std::to_string(before.attempts) + " to " +
               std::to_string(now.attempts);
      });
      break;
    }
    case Change::Reset:
    case Change::Restart:
      // After a restart this holds even with attempts saved, because they are read back only by a
      // timed step.
      context_.require(now.attempts == 0,
                       [&] { return "attempts are " + std::to_string(now.attempts) + ", not 0"; });
      break;
    // A read-back may bring in whatever was saved or typed, so no number is demanded.
    case Change::TimedSteps:
      break;
    case Change::Nothing:
      context_.require(now.attempts == before.attempts, [&] {
        return "attempts changed from " + std::to_string(before.attempts) + " to " +
               std::to_string(now.attempts) + " without a goal, reset or read-back";
      });
      break;
    }

    // Tiles: only a goal changes one, only a reset or a read-back changes many.
    for (std::int32_t tile = 0; tile < TileCount; ++tile) {
      const TileLook &was = before.tiles[static_cast<std::size_t>(tile)];
      const TileLook &is = now.tiles[static_cast<std::size_t>(tile)];
      // The highlight colour covers the lock and the hit count, so a tile highlighted in either
      // view cannot be compared.
      if (was.kind == TileLook::Kind::Highlighted || is.kind == TileLook::Kind::Highlighted) {
        continue;
      }
      const bool same = was.kind == is.kind && was.channel == is.channel;
      if (change == Change::Reset || change == Change::Restart) {
        context_.require(is.kind == TileLook::Kind::Locked, [&] {
          return "tile " + std::to_string(tile) + " is unlocked right after a reset or restart";
        });
      } else if (change == Change::Nothing || change == Change::GoalOffTiles ||
                 (change == Change::GoalOnTile && tile != goalTile)) {
        context_.require(
            same, [&] { return "tile " + std::to_string(tile) + " changed without a goal on it"; });
      }
    }

    // The counts the plug-in must hold, as far as they can be known.
    switch (change) {
    case Change::GoalOnTile:
      // The model counts a hit only if `velorim_speeds` was registered; without it the plug-in is
      // expected to leave the tile's count alone. The attempt and the highlight are demanded
      // regardless.
      if (knownCounts_ && present_[0]) {
        auto &count = (*knownCounts_)[static_cast<std::size_t>(goalTile)];
        count = saturatingAdd(count, 1);
      }
      // Kept apart from the counts: after a read-back the counts are unknown, yet a tile scored on
      // since then must still be drawn unlocked.
      if (present_[0]) {
        knownUnlocked_.insert(goalTile);
      }
      break;
    case Change::Reset:
    case Change::Restart:
      // From here every count is known again, even if a read-back had made them unknown.
      knownCounts_ = std::vector<std::int32_t>(151, 0);
      knownUnlocked_.clear();
      break;
    case Change::TimedSteps:
      // The values merged in may come from a hand edit that the model does not interpret, so it
      // gives up its knowledge. checkSaved() restores it from the next counts text the plug-in
      // saves.
      knownCounts_.reset();
      knownUnlocked_.clear();
      break;
    case Change::Nothing:
    case Change::GoalOffTiles:
      break;
    }
    for (std::int32_t tile = 0; tile < TileCount; ++tile) {
      const TileLook &is = now.tiles[static_cast<std::size_t>(tile)];
      if (is.kind == TileLook::Kind::Highlighted) {
        continue;
      }
      if (knownUnlocked_.count(tile) != 0) {
        context_.require(is.kind == TileLook::Kind::Unlocked, [&] {
          return "tile " + std::to_string(tile) + " was scored on but is drawn locked";
        });
      }
      // The colour tells counts apart only up to 7, so 7 and 8 hits look alike here. Larger counts
      // are told apart by the saved text in checkSaved().
      if (knownCounts_ && is.kind == TileLook::Kind::Unlocked) {
        const std::int32_t count = (*knownCounts_)[static_cast<std::size_t>(tile)];
        context_.require(is.channel == unlockedGreen(count), [&] {
          return "tile " + std::to_string(tile) + " is drawn in green " +
                 std::to_string(is.channel) + " but holds " + std::to_string(count) + " hits";
        });
      }
    }

    if (configWritten_) {
      checkSaved(rig_->host().savedValues(), now, goalTile);
    }
    previous_ = now;
  }

  // After a "writeconfig" of the plug-in: every variable that the plug-in wrote last (not a hand
  // edit) holds the state in memory, in its own form.
  void checkSaved(const ConfigValues &saved, const OverlayView &view, std::int32_t scoredTile) {
    ++writeconfigsChecked_;
    // The saved text of each variable the plug-in wrote last; empty when it wrote it elsewhere.
    std::optional<std::string> savedTexts[3];
    for (std::size_t variable = 0; variable < 3; ++variable) {
      const auto found = saved.find(VariableNames[variable]);
      if (trusted_[variable] && found != saved.end()) {
        savedTexts[variable] = found->second;
      }
    }
    if (const auto &speedsSaved = savedTexts[0]) {
      const std::string &text = *speedsSaved;
      // This also guards the loop below, which indexes the text by tile.
      context_.require(
          text.size() == 151 && text.find_first_not_of("01") == std::string::npos,
          [&] { return "velorim_speeds was saved as " + quoted(text) + ", not 151 flags"; });
      for (std::int32_t tile = 0; tile < TileCount; ++tile) {
        const TileLook &look = view.tiles[static_cast<std::size_t>(tile)];
        const bool flag = text[static_cast<std::size_t>(tile)] == '1';
        // Whether a highlighted tile is unlocked cannot be seen, with one exception: the tile
        // scored on in this very event must be saved as unlocked.
        if (look.kind == TileLook::Kind::Highlighted) {
          context_.require(tile != scoredTile || flag || !present_[0], [&] {
            return "the tile just scored, " + std::to_string(tile) + ", is saved locked";
          });
          continue;
        }
        context_.require(flag == (look.kind == TileLook::Kind::Unlocked), [&] {
          return "velorim_speeds saves tile " + std::to_string(tile) + " as " +
                 (flag ? "unlocked" : "locked") + ", the overlay shows otherwise";
        });
      }
    }
    if (const auto &countsSaved = savedTexts[2]) {
      const std::string &text = *countsSaved;
      const auto fields = reading::countFields(text);
      // The saved form puts a comma after every count, the last one included, and the 151 fields
      // must be certain before the loop indexes them.
      context_.require(!text.empty() && text.back() == ',' && fields.size() == 151, [&] {
        return "velorim_counts was saved as " + quoted(text) + ", not 151 counts";
      });
      std::vector<std::int32_t> counts(151, 0);
      for (std::size_t tile = 0; tile < 151; ++tile) {
        const auto value = reading::countField(fields[tile]);
        // Turning the value back into text must give the same field, which rejects readable but
        // foreign forms such as "007" or "+7".
        if (!value || reading::decimal(*value) != fields[tile]) {
          context_.fail("velorim_counts field " + std::to_string(tile + 1) + " is " +
                        quoted(std::string(fields[tile])));
        }
        counts[tile] = *value;
        const TileLook &look = view.tiles[tile];
        context_.require(
            look.kind != TileLook::Kind::Unlocked || look.channel == unlockedGreen(*value), [&] {
              return "velorim_counts saves " + std::to_string(*value) + " hits on tile " +
                     std::to_string(tile) + ", the overlay draws green " +
                     std::to_string(look.channel);
            });
        // The exact comparison, for highlighted tiles and for counts whose colour no longer
        // changes.
        if (knownCounts_) {
          context_.require((*knownCounts_)[tile] == *value, [&] {
            return "velorim_counts saves " + std::to_string(*value) + " hits on tile " +
                   std::to_string(tile) + ", the goals since the last known count make " +
                   std::to_string((*knownCounts_)[tile]);
          });
        }
      }
      // Takes the saved counts as the new starting point. After a read-back this is how the model
      // learns them again, and later goals are added on top.
      knownCounts_ = counts;
    }
    if (const auto &shotsSaved = savedTexts[1]) {
      const std::string &text = *shotsSaved;
      context_.require(text == reading::decimal(view.attempts), [&] {
        return "velorim_shots was saved as " + quoted(text) + ", the overlay shows " +
               std::to_string(view.attempts) + " attempts";
      });
    }
  }

  CheckContext &context_;
  std::unique_ptr<Rig> rig_;
  // Kept as a member because look() and frame() detach the sink while they draw and then have to
  // put the same one back.
  std::function<void(std::string_view)> traceSink_;
  LiveWrappers hostsOwn_;
  OverlayView previous_;
  bool inGame_ = false;
  bool stateValid_ = true;
  bool ballValid_ = true;
  float sampledKph_ = 0.0F;
  std::int32_t expectedHighlight_ = -1;
  bool configWritten_ = false;
  // Per variable, in the order of VariableNames: whether its value is the plug-in's own last
  // write, and whether the host let the plug-in register it.
  bool trusted_[3] = {false, false, false};
  bool present_[3] = {true, true, true};
  // Empty from a timed step until the plug-in next saves its counts or a reset or restart zeroes
  // them; the exact comparisons are skipped meanwhile.
  std::optional<std::vector<std::int32_t>> knownCounts_;
  // Tiles scored on since the last reset, restart or timed step; a tile outside the set may be
  // locked or unlocked.
  std::set<std::int32_t> knownUnlocked_;
  std::int64_t restarts_ = 0;
  std::int64_t writeconfigsChecked_ = 0;
};

void checkEventStreams(CheckContext &context) {
  Stream stream(context);
  stream.run();
}

} // namespace

void velorim::addEventStreamCheck(std::vector<Check> &checks) {
  checks.push_back(
      {"random-event-streams",
       "ticks at any velocity, goals, frames of any size, resets, hand-edited variables, the game "
       "switching, time and restarts: the state stays whole after every event",
       checkEventStreams, 50, [](const Options &options) { return options.events; }});
}

} // namespace hostsim::validate
