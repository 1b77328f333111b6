// Random streams of every host event a module hooked, for any module: its hooked events with
// the game in any state, frames on canvases of any size (0x0 included), console lines for every
// command and variable it registered, "writeconfig", time passing and restarts. Whatever the
// module does with them, it must not crash, must not keep a frame's canvas past the frame, and
// must not grow without bound: what it holds of the host, what it has registered, and the heap.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "HostChecks.h"
#include "hostsim/platform/Memory.h"
#include "hostsim/validator/Rig.h"

namespace hostsim::validate {

namespace {

// Room above what a module held after load, counting host wrappers, registrations and pending
// timeouts together: a few in flight are fine, a number that follows the events is not.
constexpr std::int64_t HeldSlack = 16;
// How much the heap may grow while sessions run, summed over the sessions: a share for the
// stream and one for each session, whose variables the host keeps values of (a typed value runs
// to 6 KB). Loads and unloads are left out: what they keep is the load cycles' to judge, against
// the baseline.
constexpr std::int64_t HeapGrowthBound = 1 << 20;
constexpr std::int64_t HeapGrowthPerSession = 16 << 10;

Vector randomVelocity(Random &random) {
  switch (random.below(6)) {
  case 0:
    return Vector{std::numeric_limits<float>::quiet_NaN(), 0.0F, 0.0F};
  case 1:
    return Vector{std::numeric_limits<float>::infinity(), -1.0F, 0.0F};
  case 2:
    return Vector{3.0e38F, -3.0e38F, 3.0e38F};
  case 3:
    return Vector{std::numeric_limits<float>::denorm_min(), 0.0F, -0.0F};
  default:
    return velocityForKph(static_cast<double>(random.below(400)));
  }
}

// Words a person could type after a command or a variable's name.
std::string randomWords(Random &random) {
  static constexpr const char *Words[] = {
      "",           "0",        "1",        "-1",         "now",
      "\"quoted\"", "\"open",   "\\",       "2147483648", "99999999999999999999",
      "abc",        "\xC3\xA9", "\xFF\xFE", "  spaced  "};
  std::string words;
  const auto count = random.below(4);
  for (std::uint64_t i = 0; i < count; ++i) {
    words += " ";
    words += Words[random.below(std::size(Words))];
  }
  if (random.chance(5)) {
    words.push_back(' ');
    words.append(static_cast<std::size_t>(1000 + random.below(5000)), '7');
  }
  return words;
}

// What a module holds of the host, by kind: its wrappers and its registrations.
struct Held {
  LiveWrappers wrappers;
  Registrations registrations;

  static Held of(const Host &host) { return {host.liveWrappers(), host.registrations()}; }
  [[nodiscard]] std::int64_t total() const {
    const Registrations &r = registrations;
    return wrappers.total() +
           static_cast<std::int64_t>(r.hooks + r.drawables + r.commands + r.pendingTimeouts);
  }
  [[nodiscard]] std::string text() const {
    return "wrappers: " + describe(wrappers) + "; registrations: " + describe(registrations);
  }
};

class HostStream {
public:
  explicit HostStream(CheckContext &context) : context_(context) { start({}); }

  void run() {
    const std::int64_t events = context_.options.events;
    for (std::int64_t step = 1; step <= events; ++step) {
      event(step);
    }
    context_.at(events, "the stream's end");
    endSession();
    rig_->unload();
    if (heapMeasured_ && context_.options.cycleGrowthBound > 0) {
      context_.figure("heap_growth_in_sessions_bytes", heapGrowth_);
      const std::int64_t bound = HeapGrowthBound + HeapGrowthPerSession * (restarts_ + 1);
      context_.require(heapGrowth_ <= bound, [&] {
        return "the heap grew by " + std::to_string(heapGrowth_) + " bytes over " +
               std::to_string(restarts_ + 1) + " sessions of " + std::to_string(events) +
               " events, loads and unloads left out (bound " + std::to_string(bound) + ")";
      });
    }
    context_.figure("events", events);
    context_.figure("restarts", restarts_);
  }

private:
  void start(const ConfigValues &saved) {
    rig_ = std::make_unique<Rig>(context_.options.module, saved);
    // Lines reach the listeners and the trace, but a long stream does not pile them up.
    rig_->host().keepConsoleLog(false);
    rig_->load();
    const RegisteredNames names = rig_->host().registeredNames();
    events_ = names.events;
    // Every command and variable, and one line that names none of them.
    lines_ = names.commands;
    lines_.insert(lines_.end(), names.variables.begin(), names.variables.end());
    heldAfterLoad_ = Held::of(rig_->host());
    heapAtSessionStart_ = hostsim::platform::heapBytesInUse();
  }

  void endSession() {
    const std::int64_t heap = hostsim::platform::heapBytesInUse();
    if (heap < 0 || heapAtSessionStart_ < 0) {
      heapMeasured_ = false;
      return;
    }
    heapGrowth_ += heap - heapAtSessionStart_;
  }

  void event(std::int64_t step) {
    Random &random = context_.random;
    Host &host = rig_->host();
    const auto roll = random.below(100);
    if (roll < 45 && !events_.empty()) {
      const std::string &name = events_[random.below(events_.size())];
      const Vector velocity = randomVelocity(random);
      context_.at(step, std::string("event ").append(name));
      host.setBallVelocity(velocity);
      host.raiseEvent(name);
    } else if (roll < 60) {
      static constexpr Vector2 Sizes[] = {{0, 0}, {1, 1}, {1, 4000}, {4000, 1}, {1920, 1080}};
      const Vector2 size = random.chance(50) ? Sizes[random.below(std::size(Sizes))]
                                             : Vector2{static_cast<int>(random.below(8000)),
                                                       static_cast<int>(random.below(8000))};
      context_.at(step, "frame " + std::to_string(size.X) + "x" + std::to_string(size.Y));
      RecordingCanvas canvas(size);
      host.drawFrame(canvas);
      context_.require(host.liveWrappers()[WrapperKind::Canvas] == 0,
                       "the module keeps a frame's canvas after the frame");
    } else if (roll < 75) {
      const std::string line = lines_.empty() || random.chance(10)
                                   ? std::string("no_such_command") + randomWords(random)
                                   : lines_[random.below(lines_.size())] + randomWords(random);
      context_.at(step, std::string("console ").append(line, 0, 80));
      host.enterConsoleLine(line);
    } else if (roll < 78) {
      context_.at(step, "console writeconfig");
      host.enterConsoleLine("writeconfig");
    } else if (roll < 88) {
      const GameSwitch flipped = GameSwitch::random(random);
      context_.at(step, flipped.name());
      flipped.setOn(host);
    } else if (roll < 99 || random.chance(90)) {
      const double seconds =
          random.chance(10) ? random.between(0.0, 5.0) : random.between(0.0, 0.2);
      context_.at(step, "time passes: " + std::to_string(seconds) + " s");
      rig_->advance(seconds);
    } else {
      // One event in a thousand: sessions long enough for what one keeps to show.
      context_.at(step, "restart");
      endSession();
      rig_->unload();
      const ConfigValues saved = host.savedValues();
      rig_.reset();
      start(saved);
      ++restarts_;
    }
    const Held now = Held::of(rig_->host());
    context_.require(now.total() <= heldAfterLoad_.total() + HeldSlack, [&] {
      return "the module holds " + std::to_string(now.total()) +
             " host wrappers and registrations, " + std::to_string(heldAfterLoad_.total()) +
             " after load, more than the " + std::to_string(HeldSlack) +
             " beyond it the check allows; now " + now.text() + ", after load " +
             heldAfterLoad_.text();
    });
  }

  CheckContext &context_;
  std::unique_ptr<Rig> rig_;
  std::vector<std::string> events_;
  std::vector<std::string> lines_;
  Held heldAfterLoad_;
  std::int64_t heapAtSessionStart_ = -1;
  std::int64_t heapGrowth_ = 0;
  bool heapMeasured_ = true;
  std::int64_t restarts_ = 0;
};

void checkHostEventStreams(CheckContext &context) {
  HostStream stream(context);
  stream.run();
}

} // namespace

void addHostEventStreamCheck(std::vector<Check> &checks) {
  checks.push_back(
      {"host-event-streams",
       "every event the module hooked with the game in any state, frames of any size, console "
       "lines for its commands and variables, time and restarts: no crash, no canvas kept, "
       "nothing growing",
       checkHostEventStreams, 45, [](const Options &options) { return options.events; }});
}

} // namespace hostsim::validate
