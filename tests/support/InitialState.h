// What a newly made plug-in object holds, checked field by field: shared by the in-process suite
// and the suites that load the built module.
#pragma once

#include <gtest/gtest.h>

#include "Velorim/Velorim.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "support/VelorimProbe.h"

namespace velorim::testing {

// `plugin` must be a `Velorim`; the probe reads its fields.
inline void expectInitialState(BakkesMod::Plugin::BakkesModPlugin &plugin) {
  VelorimProbe probe{static_cast<Velorim &>(plugin)};
  EXPECT_EQ(probe.shotCounter(), 0);
  EXPECT_EQ(probe.lastScoredSpeed(), Velorim::NoTile);
  EXPECT_EQ(probe.lastScoredSpeed(), -1);
  EXPECT_EQ(probe.highlightTimer(), 0.0F);
  EXPECT_EQ(probe.currentBallSpeed(), 0.0F);
  EXPECT_EQ(probe.lastTickTime(), 0);
  EXPECT_TRUE(probe.tileCounts().empty());
  EXPECT_TRUE(probe.unlockedSpeeds().empty());
  EXPECT_EQ(probe.speedsCvar(), nullptr);
  EXPECT_EQ(probe.shotsCvar(), nullptr);
  EXPECT_EQ(probe.countsCvar(), nullptr);
  EXPECT_EQ(plugin.consoleHandle, nullptr);
  EXPECT_EQ(plugin.gameHandle, nullptr);
}

} // namespace velorim::testing
