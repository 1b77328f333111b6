// config.cfg through a crash, for any module: sessions that play the module's own events and
// console lines, with config.cfg written at every "writeconfig", killed at a random moment. The
// file must be whole, hold the last configuration written or the one under way, and load again.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostChecks.h"
#include "hostsim/ConfigFile.h"
#include "hostsim/platform/ChildProcess.h"
#include "hostsim/validator/ChildRun.h"
#include "hostsim/validator/ConfigWrites.h"
#include "hostsim/validator/Rig.h"
#include "hostsim/validator/ScratchDirectory.h"

namespace hostsim::validate {

namespace {

// FNV-1a over every name and value: one configuration against another without sending it whole.
std::string digest(const ConfigValues &values) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const auto &[name, value] : values) {
    for (const std::string *part : {&name, &value}) {
      for (const char c : *part) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
      }
      hash = (hash ^ 0xFFU) * 1099511628211ULL;
    }
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A kill is what the check survives; a flush per save would take minutes.
// The child: sessions for ever, each a restart on what the last one saved, driving the module
// with its own events and console lines. Before each write of config.cfg it sends "writing D",
// after it "written D", D the configuration's digest.
void crashingSession(const std::filesystem::path &module, const std::filesystem::path &file,
                     Random random, const SendLine &send) {
  for (;;) {
    Rig rig(module, readConfigFile(file).values);
    rig.host().keepConsoleLog(false);
    rig.host().onConfigWritten([&](const ConfigValues &values) {
      const std::string written = digest(values);
      send("writing " + written);
      writeConfigFile(file, values, SaveDurability::Process);
      send("written " + written);
    });
    rig.load();
    rig.host().setInGame(true);
    const RegisteredNames names = rig.host().registeredNames();
    const auto steps = 50 + random.below(500);
    for (std::uint64_t step = 0; step < steps; ++step) {
      const auto roll = random.below(10);
      if (roll < 5 && !names.events.empty()) {
        rig.host().setBallVelocity(velocityForKph(static_cast<double>(random.below(160))));
        rig.host().raiseEvent(names.events[random.below(names.events.size())]);
      } else if (roll < 7 && !names.commands.empty()) {
        rig.host().enterConsoleLine(names.commands[random.below(names.commands.size())]);
      } else if (roll < 8 && !names.variables.empty()) {
        rig.host().enterConsoleLine(names.variables[random.below(names.variables.size())] + " " +
                                    std::to_string(random.below(1000)));
      } else if (roll < 9) {
        rig.host().enterConsoleLine("writeconfig");
      } else {
        rig.advance(random.between(0.0, 1.0));
      }
    }
    rig.unload();
  }
}

// The session as a child job: the module, config.cfg and the seed of the session's numbers.
void runCrashingSessionJob(const std::vector<std::string> &words, const SendLine &send) {
  if (words.size() != 3) {
    throw std::invalid_argument("the session's job has " + std::to_string(words.size()) +
                                " words, not 3");
  }
  crashingSession(words[0], words[1], Random(std::stoull(words[2]), "config-crash-session"), send);
}

const ChildJobRegistration crashingSessionJob("config-crash-session", &runCrashingSessionJob);

void checkConfigCrash(CheckContext &context) {
  std::int64_t writes = 0;
  for (std::int64_t run = 1; run <= context.options.crashRuns; ++run) {
    const ScratchDirectory scratch(context, "config-crash", static_cast<std::uint64_t>(run));
    const auto file = scratch.path() / "config.cfg";
    writeConfigFile(file, {}, SaveDurability::Process);
    const auto killAfter =
        std::chrono::milliseconds(context.random.between(std::int64_t{5}, std::int64_t{300}));
    context.at(run, "session killed after " + std::to_string(killAfter.count()) + " ms");
    StreamingChild child(
        {"config-crash-session",
         {context.options.module.string(), file.string(),
          std::to_string(context.options.seed ^ static_cast<std::uint64_t>(run))}});
    child.readFor(killAfter);
    const int signal = child.killHard();
    context.require(platform::isHardKill(signal), [&] {
      return "the session ended by itself before the kill, " +
             (signal == 0 ? std::string("exiting") : platform::signalName(signal));
    });

    ConfigWrites saves(digest({}));
    for (const std::string &line : child.lines()) {
      if (!saves.take(line)) {
        context.fail("the session sent a line that is no write of config.cfg: " + line);
      }
    }
    writes += saves.savesBegun();
    const ConfigReading reading = readConfigFile(file);
    context.require(reading.problems.empty(), [&] {
      return "config.cfg is not whole after the kill: line " +
             std::to_string(reading.problems.front().line) + ": " + reading.problems.front().reason;
    });
    const std::string refusal = saves.refusal(digest(reading.values));
    context.require(refusal.empty(), refusal);

    // A restart on it loads and unloads cleanly, and what it saves reads back whole.
    Rig rig(context.options.module, reading.values);
    rig.host().onConfigWritten([&](const ConfigValues &values) {
      writeConfigFile(file, values, SaveDurability::Process);
    });
    rig.load();
    rig.runPendingTimeouts();
    rig.unload();
    const ConfigReading again = readConfigFile(file);
    context.require(again.problems.empty(),
                    "config.cfg saved by the restart after the kill is not whole");
  }
  context.figure("crash_runs", context.options.crashRuns);
  context.figure("writes_seen", writes);
}

} // namespace

void addConfigCrashCheck(std::vector<Check> &checks) {
  checks.push_back({"config-crash-persistence",
                    "sessions of the module's own events and console lines killed hard (SIGKILL; "
                    "TerminateProcess on Windows) at a random moment leave config.cfg whole, as "
                    "last written or as under way, and loading again",
                    checkConfigCrash, 65, [](const Options &options) { return options.crashRuns; },
                    true});
}

} // namespace hostsim::validate
