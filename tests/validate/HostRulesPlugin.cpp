// A plug-in module for the host's own rules about a plug-in's life, chosen by HOST_RULES_CASE:
//   rearming: no fault: a timer of 0.1 s that sets itself again every time it runs, for ever,
//             which a host must live with;
//   throws-in-onload: onLoad throws an exception whose type and text live in the module, and
//             onUnload logs, so that a host that calls it after a failed onLoad shows it;
//   throws-on-goal: the goal hook throws an exception whose type and text live in the module;
//   crashes-on-goal: the goal hook writes through a null pointer;
//   pins-itself: onLoad keeps the module's image loaded for good (RTLD_NODELETE on POSIX, a
//             pinned handle on Windows), so that it never goes at unload.
#include <cstdint>
#include <exception>
#include <string>

#include "NullStore.h"
#include "PluginModuleEntry.h"

#define HOST_RULES_REARMING 1
#define HOST_RULES_THROWS_IN_ONLOAD 2
#define HOST_RULES_THROWS_ON_GOAL 3
#define HOST_RULES_CRASHES_ON_GOAL 4
#define HOST_RULES_PINS_ITSELF 5

#if HOST_RULES_CASE == HOST_RULES_PINS_ITSELF
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#endif

namespace {

[[maybe_unused]] constexpr const char *GoalEvent =
    "Function TAGame.GameEvent_Soccar_TA.EventGoalScored";

// Its type information and its text are the module's: reading either after the module is gone
// reads unmapped memory.
class ModuleOwnError final : public std::exception {
public:
  explicit ModuleOwnError(const char *text) : text_(text) {}
  [[nodiscard]] const char *what() const noexcept override { return text_.c_str(); }

private:
  std::string text_;
};

class HostRulesPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  void onLoad() override {
#if HOST_RULES_CASE == HOST_RULES_REARMING
    gameHandle->HookEvent(GoalEvent, [this](const std::string & /*event*/) {
      consoleHandle->log("goal after " + std::to_string(ticks_) + " ticks");
    });
    arm();
#elif HOST_RULES_CASE == HOST_RULES_THROWS_IN_ONLOAD
    consoleHandle->log("onLoad about to throw");
    throw ModuleOwnError("the module's own failure in onLoad");
#elif HOST_RULES_CASE == HOST_RULES_THROWS_ON_GOAL
    gameHandle->HookEvent(GoalEvent, [](const std::string & /*event*/) {
      throw ModuleOwnError("the module's own failure on a goal");
    });
#elif HOST_RULES_CASE == HOST_RULES_CRASHES_ON_GOAL
    gameHandle->HookEvent(GoalEvent,
                          [](const std::string & /*event*/) { validate_test::storeThroughNull(); });
#elif HOST_RULES_CASE == HOST_RULES_PINS_ITSELF
    pin();
#endif
  }
  void onUnload() override {
    consoleHandle->log("onUnload reached");
  }

private:
#if HOST_RULES_CASE == HOST_RULES_REARMING
  void arm() {
    gameHandle->SetTimeout(
        [this](GameWrapper * /*game*/) {
          ++ticks_;
          arm();
        },
        0.1F);
  }
  std::int64_t ticks_ = 0;
#endif
#if HOST_RULES_CASE == HOST_RULES_PINS_ITSELF
  static void pin() {
    static const int inThisModule = 0;
#ifdef _WIN32
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&inThisModule), &self);
#else
    Dl_info info{};
    if (dladdr(&inThisModule, &info) != 0 && info.dli_fname != nullptr) {
      // A second reference marked never to be unloaded; the handle is never closed.
      dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
  }
#endif
};

} // namespace

HOSTSIM_PLUGIN_MODULE(HostRulesPlugin, "HostRulesPlugin", "Host rules plug-in", "1.0")
