// One host with the module under test, driven the way the checks need: the host's manual clock
// and the game's events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "hostsim/Canvas.h"
#include "hostsim/GameEvents.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"
#include "hostsim/validator/Random.h"

namespace hostsim::validate {

// One of the game's switches set one way: being in a game, its state being valid, a ball.
struct GameSwitch {
  enum class Kind : std::uint8_t { Game, GameState, Ball };
  Kind kind;
  bool on;

  // A switch and a way, on more often than off.
  static GameSwitch random(Random &random);
  // "game on", "game state off", "ball on", ...
  [[nodiscard]] std::string name() const;
  void setOn(Host &host) const;
};

class Rig {
public:
  // A fresh host whose configuration holds `saved`.
  Rig(std::filesystem::path module, const ConfigValues &saved);
  Rig(const Rig &) = delete;
  Rig &operator=(const Rig &) = delete;
  ~Rig();

  Host &host() { return *host_; }
  PluginSession &session() { return *session_; }

  void load() { session_->load(); }
  void unload() { session_->unload(); }
  // Moves the host's clock on in steps of at most 50 ms, running what falls due.
  void advance(double seconds);
  // Runs every timed step still pending, moving the clock to each in turn, up to a minute of
  // the host's time ahead (a step that sets itself again is pending for ever).
  void runPendingTimeouts();
  void tick(Vector velocity);
  void goal() { raiseGoal(*host_); }
  // A vehicle-input sample in a game with the ball at `kph`, then a goal.
  void goalAt(std::int32_t kph);

private:
  std::filesystem::path module_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<PluginSession> session_;
};

} // namespace hostsim::validate
