// A plug-in module with one fault built in, chosen by VALIDATE_FAULT, for showing that the
// validator reports the fault instead of passing over it:
//   1: keeps a use of the host's console after it is unloaded (never releases it);
//   2: crashes in onLoad;
//   3: never returns from onLoad;
//   4: keeps 8 KiB of memory from every load, releasing everything of the host's;
//   5: keeps the canvas of its last frame and draws on it from onUnload;
//   6: keeps a kilobyte from every frame it draws, until it is unloaded.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PluginModuleEntry.h"

namespace {

class FaultyPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
public:
  void onLoad() override {
#if VALIDATE_FAULT == 1
    // Deliberately never freed, so module teardown cannot release it either.
    static auto *kept = new std::shared_ptr<CVarManagerWrapper>();
    *kept = consoleHandle;
    consoleHandle->log("keeping the console");
#elif VALIDATE_FAULT == 2
    // A real fault through an address the compiler cannot see: raise() on Windows only exits.
    volatile std::uintptr_t address = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr,clang-analyzer-core.NullDereference): the fault
    *reinterpret_cast<volatile int *>(address) = 1;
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
};

} // namespace

HOSTSIM_PLUGIN_MODULE(FaultyPlugin, "FaultyPlugin", "Faulty plug-in", "1.0")
