// The contracts the host interface states for its operations, as the simulated host holds them:
// a breach does no harm (it reaches nothing), and is counted on its host and for the process,
// and traced.
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "hostsim/Canvas.h"
#include "hostsim/Host.h"

namespace {

using hostsim::Breach;
using hostsim::ContractBreaches;

// What a plug-in does on the host, and what of it the host must count as breaches.
struct Use {
  const char *name;
  std::function<void(hostsim::Host &)> act;
  ContractBreaches breaches;
  // The trace line of the breach; empty when there is none.
  const char *traced;
};

void keepACanvasAndDrawOnIt(hostsim::Host &host, bool afterItsFrame) {
  std::optional<CanvasWrapper> kept;
  host.gameHandle()->RegisterDrawable([&](const CanvasWrapper &canvas) {
    kept = canvas;
    if (!afterItsFrame) {
      kept->FillBox({1.0F, 1.0F});
    }
  });
  hostsim::RecordingCanvas frame({8, 8});
  host.drawFrame(frame);
  if (afterItsFrame) {
    kept->FillBox({1.0F, 1.0F});
  }
  host.dropPluginRegistrations();
}

void setATimeoutThatSetsAnother(hostsim::Host &host, float again) {
  host.gameHandle()->SetTimeout(
      [again](GameWrapper *game) { game->SetTimeout([](GameWrapper * /*game*/) {}, again); }, 1.0F);
  host.advanceClock(hostsim::NanosecondsPerSecond);
  host.runDueTimeouts();
}

class ContractBreachesCounted : public ::testing::TestWithParam<Use> {};

TEST_P(ContractBreachesCounted, OnTheHostForTheProcessAndInTheTrace) {
  hostsim::Host host;
  std::vector<std::string> trace;
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  const ContractBreaches before = hostsim::Host::processContractBreaches();

  GetParam().act(host);

  EXPECT_EQ(host.contractBreaches(), GetParam().breaches);
  const ContractBreaches after = hostsim::Host::processContractBreaches();
  EXPECT_EQ(after - before, GetParam().breaches);
  std::vector<std::string> breachLines;
  for (const auto &line : trace) {
    if (line.starts_with("! ")) {
      breachLines.push_back(line);
    }
  }
  const std::string traced = GetParam().traced;
  EXPECT_EQ(breachLines,
            traced.empty() ? std::vector<std::string>{} : std::vector<std::string>{traced});
}

INSTANTIATE_TEST_SUITE_P(
    EachContract, ContractBreachesCounted,
    ::testing::Values(
        Use{"a_canvas_drawn_on_inside_its_frame",
            [](hostsim::Host &host) { keepACanvasAndDrawOnIt(host, false); },
            {},
            ""},
        Use{"a_canvas_drawn_on_after_its_frame",
            [](hostsim::Host &host) { keepACanvasAndDrawOnIt(host, true); },
            ContractBreaches::of({{Breach::CanvasAfterItsFrame, 1}}),
            "! contract breach: canvas used after its frame (CanvasWrapper::FillBox)"},
        Use{"a_timeout_setting_another_with_a_delay",
            [](hostsim::Host &host) { setATimeoutThatSetsAnother(host, 0.5F); },
            {},
            ""},
        Use{"a_timeout_setting_another_with_no_delay",
            [](hostsim::Host &host) { setATimeoutThatSetsAnother(host, 0.0F); },
            ContractBreaches::of({{Breach::TimeoutRearmedAtZero, 1}}),
            "! contract breach: timeout set again with no delay from its own run "
            "(GameWrapper::SetTimeout)"},
        Use{"a_timeout_set_with_no_delay_outside_a_timeout",
            [](hostsim::Host &host) {
              host.gameHandle()->SetTimeout([](GameWrapper * /*game*/) {}, 0.0F);
              host.runDueTimeouts();
            },
            {},
            ""}),
    [](const auto &test) { return std::string(test.param.name); });

// The host is gone, so only the process's count can show it.
TEST(ContractBreaches, AWrapperUsedAfterItsHostIsCountedForTheProcessAndReachesNothing) {
  std::optional<CVarManagerWrapper> console;
  std::optional<CVarWrapper> variable;
  std::optional<GameWrapper> game;
  {
    hostsim::Host host;
    console.emplace(*host.consoleHandle());
    game.emplace(*host.gameHandle());
    variable.emplace(
        console->registerCvar("velorim_shots", "0", "", true, false, 0.0F, false, 0.0F, true));
  }
  const ContractBreaches before = hostsim::Host::processContractBreaches();
  // Copying and dropping are allowed at any time.
  const CVarWrapper copy(*variable); // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(hostsim::Host::processContractBreaches(), before);

  console->log("after the host");
  variable->setValue("7");
  EXPECT_EQ(variable->getStringValue(), "");
  EXPECT_FALSE(game->IsInGame());
  EXPECT_EQ(hostsim::Host::processContractBreaches() - before,
            ContractBreaches::of({{Breach::WrapperAfterItsHost, 4}}));
}

} // namespace
