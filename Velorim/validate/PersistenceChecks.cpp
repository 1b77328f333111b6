// Saved progress on disk: a round trip through config.cfg, and sessions killed at a random moment
// that must come back with every goal they reported saved.
#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

#include "Overlay.h"
#include "Profile.h"
#include "SavedStates.h"
#include "SavedTextReading.h"
#include "hostsim/ConfigFile.h"
#include "hostsim/platform/ChildProcess.h"
#include "hostsim/validator/Check.h"
#include "hostsim/validator/ChildRun.h"
#include "hostsim/validator/ScratchDirectory.h"

namespace hostsim::validate {

namespace {

// The checks' config.cfg must survive a killed session, not a power cut: a whole rename is
// enough, and a flush to the disk at each of their thousands of saves would take minutes.
constexpr SaveDurability ScratchSaves = SaveDurability::Process;

ConfigValues readWholeConfig(const CheckContext &context, const std::filesystem::path &file) {
  const ConfigReading reading = readConfigFile(file);
  context.require(reading.problems.empty(), [&] {
    return file.filename().string() + " is not whole: line " +
           std::to_string(reading.problems.front().line) + ": " + reading.problems.front().reason;
  });
  return reading.values;
}

// The plug-in's three texts in a configuration, which must be in the plug-in's own form.
reading::CanonicalState canonicalIn(const CheckContext &context, const ConfigValues &values) {
  for (const char *name : {"velorim_speeds", "velorim_counts", "velorim_shots"}) {
    context.require(values.count(name) == 1,
                    [&] { return std::string("config.cfg holds no ") + name; });
  }
  std::string why;
  auto state = reading::readCanonical(values.at("velorim_speeds"), values.at("velorim_counts"),
                                      values.at("velorim_shots"), why);
  if (!state) {
    context.fail(why);
  }
  return *state;
}

Progress progressOf(const reading::CanonicalState &state) {
  return {state.flags, state.counts, state.shots};
}

// Loads the module on `saved`, reads the progress back and requires the overlay to show it.
void requireShown(const CheckContext &context, Rig &rig, const Progress &progress) {
  std::string why;
  const auto view = look(rig, why);
  if (!view) {
    context.fail(why);
  }
  context.require(view->attempts == progress.shots, [&] {
    return "the overlay shows " + std::to_string(view->attempts) + " attempts, config.cfg holds " +
           std::to_string(progress.shots);
  });
  for (std::size_t tile = 0; tile < 151; ++tile) {
    const TileLook &look = view->tiles[tile];
    const bool unlocked = look.kind == TileLook::Kind::Unlocked;
    context.require(unlocked == progress.flags[tile], [&] {
      return "tile " + std::to_string(tile) + " is drawn " + (unlocked ? "unlocked" : "locked") +
             ", config.cfg says otherwise";
    });
    context.require(!unlocked || look.channel == unlockedGreen(progress.counts[tile]), [&] {
      return "tile " + std::to_string(tile) + " is drawn in green " + std::to_string(look.channel) +
             " for " + std::to_string(progress.counts[tile]) + " hits";
    });
  }
}

constexpr std::int64_t RoundTripTrials = 25;

void checkRoundTrip(CheckContext &context) {
  const std::int64_t trials = RoundTripTrials;
  for (std::int64_t trial = 1; trial <= trials; ++trial) {
    context.at(trial, "random progress, unload, load again through config.cfg");
    ScratchDirectory scratch(context, "round-trip", static_cast<std::uint64_t>(trial));
    const auto file = scratch.path() / "config.cfg";
    const Progress start = randomProgress(context.random);
    writeConfigFile(file, canonicalTexts(start), ScratchSaves);

    {
      Rig rig(context.options.module, readWholeConfig(context, file));
      rig.host().onConfigWritten(
          [&](const ConfigValues &values) { writeConfigFile(file, values, ScratchSaves); });
      rig.load();
      rig.runPendingTimeouts();
      const auto goals = context.random.below(300);
      for (std::uint64_t goal = 0; goal < goals; ++goal) {
        if (context.random.chance(1)) {
          rig.host().enterConsoleLine("velorim_fullreset");
        }
        rig.goalAt(static_cast<std::int32_t>(context.random.below(151)));
      }
      rig.unload();
    }
    const ConfigValues first = readWholeConfig(context, file);
    const Progress saved = progressOf(canonicalIn(context, first));

    {
      Rig rig(context.options.module, first);
      rig.host().onConfigWritten(
          [&](const ConfigValues &values) { writeConfigFile(file, values, ScratchSaves); });
      rig.load();
      rig.runPendingTimeouts();
      requireShown(context, rig, saved);
      rig.unload();
    }
    const ConfigValues second = readWholeConfig(context, file);
    for (const char *name : {"velorim_speeds", "velorim_counts", "velorim_shots"}) {
      context.require(second.count(name) == 1 && second.at(name) == first.at(name), [&] {
        return std::string(name) + " changed across unload and load: \"" + first.at(name) +
               "\" became \"" +
               (second.count(name) == 1 ? second.at(name) : std::string("<missing>")) + "\"";
      });
    }
  }
  context.figure("trials", trials);
}

constexpr std::string_view Acknowledged = "Shot counter saved: ";

constexpr std::string_view Ready = "ready";
constexpr std::string_view Unloaded = "unloaded";

// The child's session: goals for ever, each saved to config.cfg as the host writes it, with an
// unload and a fresh start now and then; every "Shot counter saved" line goes to the parent.
// With `closeOnRequest` it closes as a host asked to close does: between two goals it unloads
// the module, which saves, and ends.
void crashingSession(const std::filesystem::path &module, const std::filesystem::path &file,
                     Random random, bool closeOnRequest, const SendLine &send) {
  if (closeOnRequest) {
    platform::watchCloseRequests();
    send(Ready);
  }
  for (;;) {
    Rig rig(module, readConfigFile(file).values);
    rig.host().onConfigWritten(
        [&](const ConfigValues &values) { writeConfigFile(file, values, ScratchSaves); });
    std::int32_t tile = -1;
    rig.host().onLogLine([&](std::string_view line) {
      if (line.substr(0, Acknowledged.size()) == Acknowledged) {
        send("goal " + std::to_string(tile) + " " + std::string(line.substr(Acknowledged.size())));
      }
    });
    rig.load();
    rig.runPendingTimeouts();
    const auto goals = 20 + random.below(200);
    for (std::uint64_t goal = 0; goal < goals; ++goal) {
      if (platform::closeRequested()) {
        rig.unload();
        send(Unloaded);
        return;
      }
      tile = static_cast<std::int32_t>(random.below(151));
      rig.goalAt(tile);
      rig.host().clearConsoleLog();
    }
    rig.unload();
  }
}

// The session as a child job: the module, config.cfg, the seed of its numbers, and "close" when
// it closes on request.
void runCrashingSessionJob(const std::vector<std::string> &words, const SendLine &send) {
  if (words.size() != 4) {
    throw std::invalid_argument("the session's job has " + std::to_string(words.size()) +
                                " words, not 4");
  }
  crashingSession(words[0], words[1], Random(std::stoull(words[2]), "crash-session"),
                  words[3] == "close", send);
}

const ChildJobRegistration crashingSessionJob("velorim-crash-session", &runCrashingSessionJob);

void checkCrashPersistence(CheckContext &context) {
  std::int64_t acknowledgedGoals = 0;
  for (std::int64_t run = 1; run <= context.options.crashRuns; ++run) {
    ScratchDirectory scratch(context, "crash", static_cast<std::uint64_t>(run));
    const auto file = scratch.path() / "config.cfg";
    const Progress start = randomProgress(context.random);
    // Room for every goal of the run before a count could saturate.
    Progress startRoomy = start;
    for (auto &count : startRoomy.counts) {
      count = std::min(count, 1000000);
    }
    startRoomy.shots = std::min(startRoomy.shots, 1000000);
    writeConfigFile(file, canonicalTexts(startRoomy), ScratchSaves);
    const auto killAfter =
        std::chrono::milliseconds(context.random.between(std::int64_t{5}, std::int64_t{400}));
    // Every other run is asked to close (SIGINT, or its event on Windows) instead of being killed:
    // then nothing may be missing, not even the goal under way.
    const bool interrupted = run % 2 == 0;
    context.at(run, std::string(interrupted ? "session asked to close" : "session killed") +
                        " after " + std::to_string(killAfter.count()) + " ms");

    StreamingChild child({"velorim-crash-session",
                          {context.options.module.string(), file.string(),
                           std::to_string(context.options.seed ^ static_cast<std::uint64_t>(run)),
                           interrupted ? "close" : "kill"}});
    if (interrupted) {
      // A SIGINT before the child listens for it would end it as a kill does.
      for (int wait = 0; wait < 1000 && child.lines().empty(); ++wait) {
        child.readFor(std::chrono::milliseconds(5));
      }
      context.require(!child.lines().empty() && child.lines().front() == Ready,
                      "the session did not start listening for a close request");
    }
    child.readFor(killAfter);
    if (interrupted) {
      const auto ending = child.interrupt(std::chrono::seconds(10));
      context.require(ending.exited && ending.status == 0, [&] {
        return "the interrupted session did not close by itself: " +
               (ending.exited ? "exit status " + std::to_string(ending.status)
                              : platform::signalName(ending.signal));
      });
      context.require(child.lines().back() == Unloaded,
                      "the interrupted session ended without unloading the module");
    } else {
      const int signal = child.killHard();
      context.require(platform::isHardKill(signal), [&] {
        const std::string last =
            child.lines().empty() ? std::string() : " (last line: " + child.lines().back() + ")";
        return "the session ended by itself before the kill, " +
               (signal == 0 ? std::string("exiting") : platform::signalName(signal)) + last;
      });
    }

    // What the session reported saved before it died.
    Progress reported = startRoomy;
    std::int32_t lastReported = startRoomy.shots;
    std::int64_t goalLines = 0;
    for (const std::string &line : child.lines()) {
      if (line == Ready || line == Unloaded) {
        continue;
      }
      ++goalLines;
      std::istringstream words(line);
      std::string keyword;
      int tile = -1;
      long long shots = -1;
      words >> keyword >> tile >> shots;
      context.require(words && keyword == "goal" && tile >= 0 && tile < 151,
                      "the session sent a line that is not a saved goal: " + line);
      reported.flags[static_cast<std::size_t>(tile)] = true;
      reported.counts[static_cast<std::size_t>(tile)] += 1;
      context.require(shots == lastReported + 1, [&] {
        return "\"Shot counter saved: " + std::to_string(shots) + "\" follows " +
               std::to_string(lastReported);
      });
      lastReported = static_cast<std::int32_t>(shots);
    }
    reported.shots = lastReported;
    acknowledgedGoals += goalLines;

    const Progress onDisk = progressOf(canonicalIn(context, readWholeConfig(context, file)));
    std::int64_t extraHits = 0;
    for (std::size_t tile = 0; tile < 151; ++tile) {
      context.require(onDisk.counts[tile] >= reported.counts[tile] &&
                          (onDisk.flags[tile] || !reported.flags[tile]),
                      [&] { return "a saved goal is lost: " + differences(reported, onDisk); });
      extraHits += onDisk.counts[tile] - reported.counts[tile];
      context.require(
          onDisk.flags[tile] == reported.flags[tile] || onDisk.counts[tile] > reported.counts[tile],
          [&] {
            return "config.cfg unlocks a tile no goal hit: " + differences(reported, onDisk);
          });
    }
    context.require(onDisk.shots >= reported.shots,
                    [&] { return "a saved attempt is lost: " + differences(reported, onDisk); });
    // One goal may have been under way at the kill, saved in part; nothing more. A close
    // comes between goals, and the unload saves exactly what the module holds.
    const std::int64_t underWay = interrupted ? 0 : 1;
    context.require(extraHits <= underWay && onDisk.shots - reported.shots <= underWay, [&] {
      return std::string(interrupted ? "config.cfg after the close holds more than the reported "
                                       "goals: "
                                     : "config.cfg holds more than the reported goals and the "
                                       "one under way: ") +
             differences(reported, onDisk);
    });

    // A restart loads it cleanly and shows it.
    Rig rig(context.options.module, readWholeConfig(context, file));
    rig.load();
    rig.runPendingTimeouts();
    const auto &log = rig.host().consoleLog();
    const bool loaded =
        std::find(log.begin(), log.end(), "Loaded 151 tile counts from cvar!") != log.end();
    context.require(loaded, "after the restart the log does not show 151 counts loaded");
    requireShown(context, rig, onDisk);
    rig.unload();
  }
  context.figure("crash_runs", context.options.crashRuns);
  context.figure("acknowledged_goals", acknowledgedGoals);
}

} // namespace

void velorim::addPersistenceChecks(std::vector<Check> &checks) {
  checks.push_back({"saved-state-round-trip",
                    "random progress, unload, load again: tiles, counts and attempts identical "
                    "through config.cfg",
                    checkRoundTrip, 40, [](const Options &) { return RoundTripTrials; }});
  checks.push_back(
      {"crash-persistence",
       "sessions killed hard (SIGKILL; TerminateProcess on Windows) or asked to close (SIGINT; "
       "an event on Windows) at a random moment come back whole with every goal they reported "
       "saved",
       checkCrashPersistence, 70, [](const Options &options) { return options.crashRuns; }, true});
}

} // namespace hostsim::validate
