// A plug-in module with one fault built in, chosen by VALIDATE_FAULT, for showing that the
// validator reports the fault instead of passing over it:
//   1: keeps a use of the host's console after it is unloaded (never releases it);
//   2: crashes in onLoad;
//   3: never returns from onLoad;
//   4: keeps 8 KiB of memory from every load, releasing everything of the host's;
//   5: keeps the canvas of its last frame and draws on it from onUnload;
//   6: keeps a kilobyte from every frame it draws, until it is unloaded;
//   7, 8, 9: registers a drawable, a command, a timeout as it is destroyed, after the host has
//      dropped what it registered: one is left registered after unload;
//   10: keeps the canvas of its last frame, using it no more;
//   11: sets a timeout far in the future from every frame, so what it holds follows the frames;
//   12: writes a config.cfg of its own over the host's at load, in every validator scratch
//      folder under VALIDATE_FAULT_TAMPER_IN, then takes a second to load;
//   13: runs a command through a function-local static of dynamic initialisation, whose
//      thread-safe guard takes a thread-local storage index under MinGW's winpthreads that no
//      unload gives back;
//   14: opens the null device when the game signals the match's end and never closes it: a file
//      descriptor (on Windows a handle) kept every load;
//   15: ends the whole process at once as it loads;
//   16: writes a config.cfg of its own like 12, one whose only line no host can read.
// Modules 7 to 9 stay mapped after unload (linked or pinned so), since the host still holds
// their functions when the check fails.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#if VALIDATE_FAULT == 12 || VALIDATE_FAULT == 16
#include <cstdlib>
#include <filesystem>
#include <fstream>
#endif
#if VALIDATE_FAULT == 15
#include <cstdlib>
#endif
#if defined(_WIN32) && VALIDATE_FAULT >= 7 && VALIDATE_FAULT <= 9
#include <windows.h>
#endif
#if VALIDATE_FAULT == 13
#include <cstdlib>
#endif
#if VALIDATE_FAULT == 14
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
#endif

#include "NullStore.h"
#include "PluginModuleEntry.h"

namespace {

#if VALIDATE_FAULT == 13
// Made at run time, so that the compiler guards its first use.
const std::string &greeting() {
  static const std::string text = std::string("faulty plug-in, ") + std::to_string(std::rand());
  return text;
}
#endif

#if VALIDATE_FAULT == 12 || VALIDATE_FAULT == 16
// Whole files, as a save writes them, so that what the validator finds is what `text` says.
void tamperWithScratchConfigs(const char *text) {
  const char *root = std::getenv("VALIDATE_FAULT_TAMPER_IN");
  if (root == nullptr) {
    return;
  }
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(root, ignored)) {
    if (entry.path().filename().string().rfind("hostsim-validate-config-crash-", 0) != 0) {
      continue;
    }
    const auto temporary = entry.path() / "tampered.tmp";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(temporary, entry.path() / "config.cfg", ignored);
  }
}
#endif

class FaultyPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  void onLoad() override {
#if VALIDATE_FAULT == 1
    // Deliberately never freed, so module teardown cannot release it either.
    static auto *kept = new std::shared_ptr<CVarManagerWrapper>();
    *kept = consoleHandle;
    consoleHandle->log("keeping the console");
#elif VALIDATE_FAULT == 2
    validate_test::storeThroughNull();
#elif VALIDATE_FAULT == 3
    while (true) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
#elif VALIDATE_FAULT == 4
    // Written and logged from, so that no compiler can leave it out; never freed.
    auto *kept = new char[8192];
    std::memset(kept, 'k', 8192);
    consoleHandle->log(std::string(kept, 1));
#elif VALIDATE_FAULT == 5
    gameHandle->RegisterDrawable([this](const CanvasWrapper &canvas) { lastCanvas_ = canvas; });
#elif VALIDATE_FAULT == 6
    gameHandle->RegisterDrawable(
        [this](const CanvasWrapper & /*canvas*/) { keptFromFrames_.emplace_back(1024, 'k'); });
#elif VALIDATE_FAULT >= 7 && VALIDATE_FAULT <= 9 && defined(_WIN32)
    static const char anchor = 0;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&anchor), &self);
#elif VALIDATE_FAULT == 10
    gameHandle->RegisterDrawable([this](const CanvasWrapper &canvas) { lastCanvas_ = canvas; });
#elif VALIDATE_FAULT == 11
    gameHandle->RegisterDrawable([this](const CanvasWrapper & /*canvas*/) {
      gameHandle->SetTimeout([](GameWrapper * /*game*/){}, 1.0e6F);
    });
#elif VALIDATE_FAULT == 12 || VALIDATE_FAULT == 16
    tamperWithScratchConfigs(VALIDATE_FAULT == 12 ? "tampered \"by the module\"\n"
                                                  : "tampered \"by the module\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
#elif VALIDATE_FAULT == 15
    std::_Exit(0);
#elif VALIDATE_FAULT == 13
    consoleHandle->registerNotifier(
        "faulty_greet",
        [this](const std::vector<std::string> & /*words*/) { consoleHandle->log(greeting()); },
        "logs a greeting", 0);
#elif VALIDATE_FAULT == 14
    gameHandle->HookEvent("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded",
                          [this](const std::string & /*event*/) {
                            if (keptFile_ < 0) {
#if defined(_WIN32)
                              keptFile_ = _open("NUL", _O_RDONLY);
#else
                              keptFile_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
                            }
                          });
#endif
  }
  FaultyPlugin() = default;
  FaultyPlugin(const FaultyPlugin &) = delete;
  FaultyPlugin &operator=(const FaultyPlugin &) = delete;
  ~FaultyPlugin() {
    if (!gameHandle || !consoleHandle) {
      return;
    }
#if VALIDATE_FAULT == 7
    gameHandle->RegisterDrawable([](const CanvasWrapper & /*canvas*/){});
#elif VALIDATE_FAULT == 8
    consoleHandle->registerNotifier("faulty_left_behind",
                                    [](const std::vector<std::string> & /*words*/){},
                                    "left registered after unload", 0);
#elif VALIDATE_FAULT == 9
    gameHandle->SetTimeout([](GameWrapper * /*game*/){}, 100.0F);
#endif
  }
  void onUnload() override {
#if VALIDATE_FAULT == 5
    if (lastCanvas_) {
      lastCanvas_->FillBox({1.0F, 1.0F});
    }
#endif
  }

private:
  // Released with the object, so the host's count of live wrappers still balances.
  std::optional<CanvasWrapper> lastCanvas_;
  // Freed with the object: nothing leaks, the session's memory only grows.
  std::vector<std::string> keptFromFrames_;
#if VALIDATE_FAULT == 14
  // Opened once a load and deliberately never closed, not even with the object.
  int keptFile_ = -1;
#endif
};

} // namespace

HOSTSIM_PLUGIN_MODULE(FaultyPlugin, "FaultyPlugin", "Faulty plug-in", "1.0")
