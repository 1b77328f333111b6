// The first three seconds after load, before and while the saved progress is read back: no order
// of goals, resets and unload loses saved progress or a goal, and the held writes and log lines
// come when the read-back merges them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iomanip>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/NumberLimits.h"
#include "support/PluginFixture.h"
#include "support/SavedTexts.h"
#include "support/TraceLines.h"

namespace velorim::testing {
namespace {

namespace t = trace;
using velorim::testing::PrintTo;

// The progress the saved variables stand for, independent of how their texts are spelled.
struct Progress {
  // One entry for each whole speed from 0 to 150 KPH, so an index is the tile's speed.
  std::vector<bool> unlocked = std::vector<bool>(151, false);
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(151, 0);
  std::int32_t shots = 0;
  // The comparison covers all three members, so an unlocked tile with a count of 0 differs from a
  // locked one.
  friend bool operator==(const Progress &, const Progress &) = default;
};

// Prints the unlocked tiles, the counts other than 0 and the shots, so that a failed comparison is
// not buried under 151 entries twice. Tiles 3 and 42 with counts 2 and 11 read as "unlocked { 3 42
// } counts { 3:2 42:11 } shots 42".
std::ostream &operator<<(std::ostream &out, const Progress &progress) {
  out << "unlocked {";
  for (std::size_t tile = 0; tile < progress.unlocked.size(); ++tile) {
    if (progress.unlocked[tile]) {
      out << ' ' << tile;
    }
  }
  out << " } counts {";
  for (std::size_t tile = 0; tile < progress.counts.size(); ++tile) {
    if (progress.counts[tile] != 0) {
      out << ' ' << tile << ':' << progress.counts[tile];
    }
  }
  return out << " } shots " << progress.shots;
}

// Stays at the largest value, since adding to it would overflow a signed integer, which is
// undefined. The expected progress therefore asks the plug-in for the same limit.
std::int32_t addOne(std::int32_t value) {
  return value == Int32Max ? value : value + 1;
}

// What the host's saved configuration holds, read leniently so that a text the plug-in never
// rewrote, hand-edited spelling and all, reads as the values it stands for.
Progress savedProgress(const hostsim::Host &host) {
  Progress progress;
  const std::string speeds = host.savedValue("velorim_speeds").value_or("");
  // A short text leaves the remaining tiles locked and characters beyond the 151st are ignored:
  // "101" unlocks tiles 0 and 2. An unsaved variable reads as empty and unlocks nothing.
  for (std::size_t tile = 0; tile < std::min<std::size_t>(151, speeds.size()); ++tile) {
    progress.unlocked[tile] = speeds[tile] == '1';
  }
  const std::string counts = host.savedValue("velorim_counts").value_or("");
  std::size_t tile = 0;
  // Each round reads one field between commas. Tiles without a field keep their 0.
  for (std::size_t pos = 0; pos < counts.size() && tile < 151; ++tile) {
    // The last field has no comma behind it, so find returns npos; the limit turns that into the
    // end of the text. pos then lands past the end and the loop stops.
    const std::size_t comma = std::min(counts.find(',', pos), counts.size());
    // strtol skips leading blanks and takes a sign and leading zeros, so " 7,+3,007,-2" reads as
    // 7, 3, 7 and -2. Base 10 keeps 007 from being read as octal, and a field without digits gives
    // 0.
    progress.counts[tile] = static_cast<std::int32_t>(
        std::strtol(counts.substr(pos, comma - pos).c_str(), nullptr, 10));
    pos = comma + 1;
  }
  progress.shots = static_cast<std::int32_t>(
      std::strtol(host.savedValue("velorim_shots").value_or("0").c_str(), nullptr, 10));
  return progress;
}

// One step of a test row. Times count from load, not from the previous step.
struct Action {
  enum class Kind : std::uint8_t { Goal, Reset, Unload };
  double at; // seconds after load
  Kind kind;
  double kph = 0.0; // of a goal
};

Action goal(double at, double kph) {
  return {at, Action::Kind::Goal, kph};
}
Action reset(double at) {
  return {at, Action::Kind::Reset};
}
Action unloadAt(double at) {
  return {at, Action::Kind::Unload};
}

// One row of the table: the texts put into the host, their meaning, and what happens afterwards.
// The meaning is stated separately, so the expected result does not depend on parsing those texts.
struct OrderingCase {
  const char *name;
  // The saved texts before load; nullopt leaves the variable unsaved.
  std::optional<std::string> speeds;
  std::optional<std::string> counts;
  std::optional<std::string> shots;
  // What those texts stand for.
  Progress before;
  // Must be in order of time, because play() advances by the difference to the step before. An
  // unload ends the play, so it belongs last.
  std::vector<Action> actions;
};

// Listing a tile unlocks it as well, even with a count of 0 or less, such as the -2 of the
// hand-edited rows.
Progress progress(std::initializer_list<std::pair<std::int32_t, std::int32_t>> counts,
                  std::int32_t shots) {
  Progress result;
  for (const auto &[tile, count] : counts) {
    result.unlocked[static_cast<std::size_t>(tile)] = true;
    result.counts[static_cast<std::size_t>(tile)] = count;
  }
  result.shots = shots;
  return result;
}

// What the saved variables must hold after the first `count` actions: the saved progress plus
// every goal, or after a reset only the goals since.
Progress expectedAfter(const OrderingCase &row, std::size_t count) {
  // Replays the actions on plain values, without regard to when each read-back happens: timing
  // must make no difference to the result.
  Progress expected = row.before;
  for (std::size_t i = 0; i < count; ++i) {
    const Action &action = row.actions[i];
    if (action.kind == Action::Kind::Reset) {
      // A reset drops the saved progress and the goals before it, shots included. With goals on 10
      // and 20 KPH around a reset, tile 20 and one shot remain.
      expected = Progress{};
    } else if (action.kind == Action::Kind::Goal) {
      // Every goal is an attempt, whether or not its speed has a tile: one at 200 KPH raises the
      // shots and nothing else.
      expected.shots = addOne(expected.shots);
      const auto tile = static_cast<std::int32_t>(std::lround(action.kph));
      if (tile >= 0 && tile <= 150) {
        expected.unlocked[static_cast<std::size_t>(tile)] = true;
        expected.counts[static_cast<std::size_t>(tile)] =
            addOne(expected.counts[static_cast<std::size_t>(tile)]);
      }
    }
  }
  return expected;
}
// The whole row. An unload adds nothing to the expected progress, so it needs no branch above.
Progress expectedAfter(const OrderingCase &row) {
  return expectedAfter(row, row.actions.size());
}

class ReadBackOrderingTest : public PluginTest, public ::testing::WithParamInterface<OrderingCase> {
protected:
  // Plays the row's actions at their times; without an unload, runs on to 3.5 s, past every
  // read-back, so that what is saved then is what a crash would leave.
  void play(const OrderingCase &row) {
    // A row without a text sets nothing at all, which keeps "never saved" apart from "saved as
    // empty".
    if (row.speeds) {
      host.setSavedValue("velorim_speeds", *row.speeds);
    }
    if (row.counts) {
      host.setSavedValue("velorim_counts", *row.counts);
    }
    if (row.shots) {
      host.setSavedValue("velorim_shots", *row.shots);
    }
    // The texts have to be in place first, as the plug-in is to find them the way an earlier
    // session left them.
    load();
    double now = 0.0;
    bool resetSinceLoad = false;
    for (std::size_t i = 0; i < row.actions.size(); ++i) {
      const Action &action = row.actions[i];
      // advance() takes a span of time: goals at 1.0 and 1.2 s advance by 1.0 and then by 0.2.
      advance(action.at - now);
      now = action.at;
      switch (action.kind) {
      case Action::Kind::Goal:
        goalAt(action.kph);
        // Once nothing saved is left to wait for (after a reset, or once the last read-back is
        // done), a goal on a tile is saved at once, with the attempts held before it.
        if ((resetSinceLoad || now >= 3.0) && std::lround(action.kph) >= 0 &&
            std::lround(action.kph) <= 150) {
          // i + 1 includes the goal just played. A goal off the tiles is left out of this check,
          // and so is one still waiting for a read-back; the final comparison covers both.
          EXPECT_EQ(savedProgress(host), expectedAfter(row, i + 1))
              << "right after the goal at " << std::fixed << std::setprecision(2) << now << " s";
        }
        break;
      case Action::Kind::Reset:
        enterConsole("velorim_fullreset");
        // From here on the saved texts no longer matter, so goals are expected to be saved at once
        // even before 3.0 s.
        resetSinceLoad = true;
        break;
      case Action::Kind::Unload:
        unload();
        // Leaves the function, not just the switch: after an unload no more time is played.
        return;
      }
    }
    // Runs out the rest: after a last goal at 1.2 s another 2.3 s pass.
    advance(3.5 - now);
  }
};

TEST_P(ReadBackOrderingTest, LosesNothing) {
  const OrderingCase &row = GetParam();

  play(row);

  // Compares the saved values, not the texts, so a hand-edited spelling the plug-in left alone
  // passes as well.
  EXPECT_EQ(savedProgress(host), expectedAfter(row));
  // The counter in memory is compared only when the plug-in is still loaded at the end.
  if (row.actions.empty() || row.actions.back().kind != Action::Kind::Unload) {
    // Past every read-back, what the plug-in counts is what it saved.
    EXPECT_EQ(probe.shotCounter(), expectedAfter(row).shots);
  }
}

// These three helpers describe the same progress, twice as text and once as values. A change to
// one has to be made in the others.
std::string savedSpeeds() {
  return speedsText({3, 42, 150});
}
std::string savedCounts() {
  return countsText({{3, 2}, {42, 11}, {150, 1}});
}
Progress savedBefore() {
  return progress({{3, 2}, {42, 11}, {150, 1}}, 42);
}

// The saved progress has tiles 3, 42 and 150; goals land on 60 (new), 42 (known) or 200 KPH
// (no tile).
INSTANTIATE_TEST_SUITE_P(
    Orderings, ReadBackOrderingTest,
    ::testing::Values(OrderingCase{"UnloadAtOneSecond",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {unloadAt(1.0)}},
                      OrderingCase{"GoalAtOneSecondThenUnload",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(1.0, 60), goal(1.2, 42), unloadAt(1.5)}},
                      OrderingCase{"GoalsAtOneSecondThenReadBack",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(1.0, 60), goal(1.1, 60), goal(1.2, 200)}},
                      OrderingCase{"GoalBeforeTheShotsReadBack",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(2.2, 60)}},
                      OrderingCase{"GoalThenUnloadBeforeShotsReadBack",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(2.2, 60), unloadAt(2.4)}},
                      OrderingCase{"GoalOnNoTileOnlyThenUnload",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(1.0, 200), unloadAt(1.5)}},
                      OrderingCase{"ResetAtOneSecondThenGoals",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {reset(1.0), goal(1.2, 60), goal(1.4, 200), goal(2.7, 42)}},
                      OrderingCase{"ResetThenNoTileGoalThenUnload",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {reset(1.0), goal(1.2, 200), unloadAt(1.5)}},
                      OrderingCase{"ResetAtHalfASecondThenAGoal",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {reset(0.5), goal(0.6, 60)}},
                      OrderingCase{"GoalBeforeAResetAtHalfASecond",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(0.2, 60), reset(0.5)}},
                      OrderingCase{"GoalThenResetThenGoal",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {goal(0.5, 10), reset(1.0), goal(1.5, 20)}},
                      OrderingCase{"ResetBeforeTheLastCountsReadBack",
                                   savedSpeeds(),
                                   savedCounts(),
                                   "42",
                                   savedBefore(),
                                   {reset(2.7)}},
                      OrderingCase{"NothingSavedAndAGoalAtOneSecond",
                                   std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   Progress{},
                                   {goal(1.0, 42)}},
                      OrderingCase{"SpeedsTextShorterThanTheGoalsTile",
                                   "101",
                                   std::nullopt,
                                   "2",
                                   [] {
                                     // A text of three characters ends long before tile 42. The
                                     // goal there must add its tile and keep 0 and 2, which are
                                     // unlocked with counts of 0 because no counts were saved.
                                     Progress p;
                                     p.unlocked[0] = p.unlocked[2] = true;
                                     p.shots = 2;
                                     return p;
                                   }(),
                                   {goal(1.0, 42)}},
                      OrderingCase{"GoalsOnHandEditedCounts",
                                   speedsText({0, 1, 2, 3}),
                                   " 7,+3,007,-2",
                                   "9",
                                   progress({{0, 7}, {1, 3}, {2, 7}, {3, -2}}, 9),
                                   {goal(1.0, 1), goal(2.2, 3)}},
                      OrderingCase{"HandEditedCountsThenUnload",
                                   speedsText({0, 1, 2, 3}),
                                   " 7,+3,007,-2",
                                   "9",
                                   progress({{0, 7}, {1, 3}, {2, 7}, {3, -2}}, 9),
                                   {goal(1.0, 3), unloadAt(1.2)}},
                      OrderingCase{"SavedValuesAtTheLargest32BitValue",
                                   speedsText({0}),
                                   "2147483647,",
                                   "2147483647",
                                   progress({{0, Int32Max}}, Int32Max),
                                   {goal(1.0, 0), unloadAt(3.5)}}),
    caseName<OrderingCase>);

// Progress saved on tiles 3, 42 and 150, 42 attempts.
class ReadBackWindowTest : public PluginTest {
protected:
  // The trace is cleared after load, so the tests see what happens in the window and not the calls
  // made while loading.
  void SetUp() override {
    host.setSavedValue("velorim_speeds", savedSpeeds());
    host.setSavedValue("velorim_counts", savedCounts());
    host.setSavedValue("velorim_shots", "42");
    load();
    clearTrace();
  }
};

TEST_F(ReadBackWindowTest, AnUnloadBeforeTheReadBackLeavesEverySavedTextAsItWas) {
  advance(1.0);

  // At 1.0 s nothing has been read back yet and the tiles in memory are still empty.
  unload();

  // No setValue may appear here: writing the empty memory would replace the saved progress. The
  // configuration is written and the usual line logged all the same.
  EXPECT_EQ(effects(),
            (std::vector<std::string>{
                t::WriteConfig, t::log("Saved speeds, shotCounter, and tileCounts on unload.")}));
  EXPECT_EQ(saved("velorim_speeds"), savedSpeeds());
  EXPECT_EQ(saved("velorim_counts"), savedCounts());
  EXPECT_EQ(saved("velorim_shots"), "42");
}

TEST_F(ReadBackWindowTest, AGoalBeforeTheReadBackIsHeldAndWrittenWithItsLogLinesWhenMerged) {
  advance(1.0);
  goalAt(60.0);
  // The goal writes and logs nothing yet, because a text built now would lack the saved tiles 3,
  // 42 and 150.
  EXPECT_EQ(effects(), std::vector<std::string>{});
  // Counted in memory as usual, highlight included.
  EXPECT_EQ(probe.tileCounts()[60], 1);
  EXPECT_EQ(probe.highlightTimer(), 3.0F);
  // Marks the end of the log so far, so that logSince returns the lines of the merge alone.
  const std::size_t seen = logSize();
  clearTrace();

  // Reaches 2.0 s, when speeds and counts are read back. The shots follow at 2.5 s and the counts
  // once more at 3.0 s.
  advance(1.0);
  EXPECT_EQ(logSince(seen), (std::vector<std::string>{
                                "Initializing SpeedTiles and loading CVars...",
                                "Found 3 speeds already unlocked from cvar! (string length=151)",
                                "Unlocked speed: 60 KPH",
                                "Loaded 151 tile counts from cvar!",
                                "Updated and saved repetition count for 60 KPH",
                            }));
  // The same lines seen together with the writes. Each variable is loaded before its merged text
  // is set, so tile 60 joins the saved ones. A single writeconfig follows both texts, and the
  // goal's log lines come after the writes they report.
  EXPECT_EQ(effects(),
            (std::vector<std::string>{
                t::log("Initializing SpeedTiles and loading CVars..."),
                t::log("Found 3 speeds already unlocked from cvar! (string length=151)"),
                t::setValue("velorim_speeds", speedsText({3, 42, 60, 150})),
                t::log("Unlocked speed: 60 KPH"),
                t::log("Loaded 151 tile counts from cvar!"),
                t::setValue("velorim_counts", countsText({{3, 2}, {42, 11}, {60, 1}, {150, 1}})),
                t::WriteConfig,
                t::log("Updated and saved repetition count for 60 KPH"),
            }));
  clearTrace();

  // At 2.5 s the saved 42 is loaded and the held goal added, giving 43. Saving the counter from
  // memory alone would have stored 1.
  advance(0.5);
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           t::log("Shot counter loaded: 42"),
                           t::setValue("velorim_shots", "43"),
                           t::WriteConfig,
                           t::log("Shot counter saved: 43"),
                       }));
  clearTrace();

  // At 3.0 s the counts are loaded a second time, with nothing left to write.
  advance(0.5);
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           t::log("Loaded 151 tile counts from cvar!"),
                           t::log("Loaded speed counts from CVar."),
                       }));
  // Still 1: the second loading neither drops the goal nor adds it again, since the first merge
  // already saved it.
  EXPECT_EQ(probe.tileCounts()[60], 1);
}

TEST_F(ReadBackWindowTest, AGoalOnAKnownTileBeforeTheReadBackLogsNoUnlock) {
  advance(1.0);
  // Before the read-back the plug-in cannot tell that tile 42 was unlocked earlier; in memory it
  // looks new.
  goalAt(42.0);
  const std::size_t seen = logSize();

  advance(1.0);

  // No "Unlocked speed" line appears: whether the tile is new is settled against the saved speeds,
  // not against memory at the time of the goal.
  EXPECT_EQ(logSince(seen), (std::vector<std::string>{
                                "Initializing SpeedTiles and loading CVars...",
                                "Found 3 speeds already unlocked from cvar! (string length=151)",
                                "Loaded 151 tile counts from cvar!",
                                "Updated and saved repetition count for 42 KPH",
                            }));
  // The saved 11 and the held goal make 12; the other tiles keep their counts.
  EXPECT_EQ(saved("velorim_counts"), countsText({{3, 2}, {42, 12}, {150, 1}}));
}

TEST_F(ReadBackWindowTest, AnUnloadAfterAHeldGoalCatchesUpEachVariableThenWritesAsUsual) {
  advance(1.0);
  goalAt(60.0);
  clearTrace();

  // Comes before any timed read-back, so the unload has to load and merge by itself, or the goal
  // would be lost.
  unload();

  // The first part repeats the merge in its timed order: speeds, counts, shots. The usual unload
  // writes follow and set the same three values again, which is harmless only because memory now
  // holds the merged progress.
  EXPECT_EQ(effects(),
            (std::vector<std::string>{
                t::log("Found 3 speeds already unlocked from cvar! (string length=151)"),
                t::setValue("velorim_speeds", speedsText({3, 42, 60, 150})),
                t::log("Unlocked speed: 60 KPH"),
                t::log("Loaded 151 tile counts from cvar!"),
                t::setValue("velorim_counts", countsText({{3, 2}, {42, 11}, {60, 1}, {150, 1}})),
                t::WriteConfig,
                t::log("Updated and saved repetition count for 60 KPH"),
                t::log("Shot counter loaded: 42"),
                t::setValue("velorim_shots", "43"),
                t::WriteConfig,
                t::log("Shot counter saved: 43"),
                t::setValue("velorim_speeds", speedsText({3, 42, 60, 150})),
                t::setValue("velorim_shots", "43"),
                t::setValue("velorim_counts", countsText({{3, 2}, {42, 11}, {60, 1}, {150, 1}})),
                t::WriteConfig,
                t::log("Saved speeds, shotCounter, and tileCounts on unload."),
            }));
}

TEST_F(ReadBackWindowTest, AResetInTheWindowIsNotUndoneByTheCountsReadBack) {
  advance(1.0);
  enterConsole("velorim_fullreset");

  // Runs to 3.5 s, so that each of the three read-back times passes after the reset.
  advance(2.5);

  // Memory is checked as well as the saved text, because a late read-back could bring back the old
  // counts in memory without writing anything.
  EXPECT_EQ(probe.tileCounts(), std::vector<std::int32_t>(151, 0));
  EXPECT_EQ(probe.unlockedSpeeds(), std::vector<bool>(151, false));
  EXPECT_EQ(probe.shotCounter(), 0);
  EXPECT_EQ(saved("velorim_counts"), countsText({}));
}

TEST_F(ReadBackWindowTest, AGoalOutsideTheWindowIsWrittenAtOnceAsUsual) {
  // Two seconds after the last read-back, so no write is held back any more.
  advance(5.0);
  clearTrace();
  // The speed is sampled separately, not through goalAt(), so that the sampling's own host calls
  // can be cleared and the trace holds those of the goal event alone.
  sampleVelocity(Vector{unitsPerSecondFor(60.0), 0.0F, 0.0F});
  clearTrace();

  host.raiseEvent(GoalEvent);

  // Compares the full trace instead of the effects, so the null checks show too: each variable is
  // checked before it is set. The speeds go first, then the counts, and the shots last with a
  // writeconfig of their own.
  EXPECT_EQ(trace(),
            (std::vector<std::string>{
                t::isNull("velorim_speeds"),
                t::setValue("velorim_speeds", speedsText({3, 42, 60, 150})),
                t::log("Unlocked speed: 60 KPH"),
                t::isNull("velorim_counts"),
                t::setValue("velorim_counts", countsText({{3, 2}, {42, 11}, {60, 1}, {150, 1}})),
                t::WriteConfig,
                t::log("Updated and saved repetition count for 60 KPH"),
                t::isNull("velorim_shots"),
                t::setValue("velorim_shots", "43"),
                t::WriteConfig,
                t::log("Shot counter saved: 43"),
            }));
}

} // namespace
} // namespace velorim::testing
