// The host's plug-in base class as the module defines it: what copying, moving, assigning and
// destroying do to the two handles and their use counts.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Velorim/Velorim.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Host.h"

namespace {

using BakkesMod::Plugin::BakkesModPlugin;

// Handles whose last release is recorded, so that the order of releases shows.
class PluginBase : public ::testing::Test {
protected:
  // Makes a separate wrapper copied from the host's, so the count starts at 1 whatever references
  // the host holds. The deleter notes the name when the last owner lets go. It captures this, so a
  // handle must not outlive the fixture.
  std::shared_ptr<CVarManagerWrapper> console(const std::string &name) {
    return {new CVarManagerWrapper(*host.consoleHandle()), [this, name](CVarManagerWrapper *w) {
              released.push_back(name);
              delete w;
            }};
  }
  // Works like console() and writes to the same list, so the order between the two kinds of handle
  // can be read from it.
  std::shared_ptr<GameWrapper> game(const std::string &name) {
    return {new GameWrapper(*host.gameHandle()), [this, name](GameWrapper *w) {
              released.push_back(name);
              delete w;
            }};
  }
  // An object holding the only references to a console and a game named after `tag`.
  BakkesModPlugin filled(const std::string &tag) {
    // Returning the local either builds it in place or moves it, so both counts are still 1 at the
    // caller.
    BakkesModPlugin plugin;
    plugin.consoleHandle = console(tag + " console");
    plugin.gameHandle = game(tag + " game");
    return plugin;
  }

  hostsim::Host host;
  std::vector<std::string> released;
};

TEST_F(PluginBase, StartsWithBothHandlesEmpty) {
  const BakkesModPlugin plugin;
  EXPECT_EQ(plugin.consoleHandle, nullptr);
  EXPECT_EQ(plugin.gameHandle, nullptr);
}

TEST_F(PluginBase, CopyingSharesBothHandlesAndDestroyingTheCopyReleasesGameFirst) {
  {
    // The scopes separate two moments: the inner one ends the copy while the source lives on, the
    // outer one ends the last owner.
    const BakkesModPlugin source = filled("a");
    {
      const BakkesModPlugin copy(source); // NOLINT(performance-unnecessary-copy-initialization)
      EXPECT_EQ(copy.consoleHandle, source.consoleHandle);
      EXPECT_EQ(copy.gameHandle, source.gameHandle);
      EXPECT_EQ(source.consoleHandle.use_count(), 2);
      EXPECT_EQ(source.gameHandle.use_count(), 2);
    }
    EXPECT_EQ(source.consoleHandle.use_count(), 1);
    EXPECT_EQ(source.gameHandle.use_count(), 1);
    // Destroying the copy lowered the counts, but the source still owns both objects, so no
    // deleter has run.
    EXPECT_TRUE(released.empty());
  }
  // Members are destroyed in reverse order of declaration, so the game, declared after the
  // console, goes first. Swapping the two members would change this order.
  EXPECT_EQ(released, (std::vector<std::string>{"a game", "a console"}));
}

TEST_F(PluginBase, CopyingAnObjectWithEmptyHandlesCopiesThemEmpty) {
  BakkesModPlugin source;
  // One handle is set and the other left empty, so that the copy has to treat them independently.
  source.gameHandle = game("a game");
  const BakkesModPlugin copy(source);
  EXPECT_EQ(copy.consoleHandle, nullptr);
  EXPECT_EQ(copy.gameHandle.use_count(), 2);
}

TEST_F(PluginBase, MovingTakesBothHandlesOverWithoutChangingACount) {
  BakkesModPlugin source = filled("a");
  // The addresses are taken beforehand because the source's handles are null after the move.
  const CVarManagerWrapper *consoleObject = source.consoleHandle.get();
  const GameWrapper *gameObject = source.gameHandle.get();

  const BakkesModPlugin moved(std::move(source));
  EXPECT_EQ(moved.consoleHandle.get(), consoleObject);
  EXPECT_EQ(moved.gameHandle.get(), gameObject);
  // A count of 1 shows that ownership was passed on; a copy would have made it 2.
  EXPECT_EQ(moved.consoleHandle.use_count(), 1);
  EXPECT_EQ(moved.gameHandle.use_count(), 1);
  // NOLINTBEGIN(bugprone-use-after-move): the emptied source is what is being checked
  EXPECT_EQ(source.consoleHandle, nullptr);
  EXPECT_EQ(source.gameHandle, nullptr);
  // NOLINTEND(bugprone-use-after-move)
  EXPECT_TRUE(released.empty());
}

TEST_F(PluginBase, CopyAssigningSharesTheSourceAndReleasesTheOldHandlesConsoleFirst) {
  BakkesModPlugin target = filled("old");
  const BakkesModPlugin source = filled("new");

  BakkesModPlugin &result = (target = source);
  // The operator must return the target itself, not a copy of it.
  EXPECT_EQ(&result, &target);
  EXPECT_EQ(target.consoleHandle, source.consoleHandle);
  EXPECT_EQ(target.gameHandle, source.gameHandle);
  EXPECT_EQ(source.consoleHandle.use_count(), 2);
  EXPECT_EQ(source.gameHandle.use_count(), 2);
  // Assignment runs through the members in declaration order, so the old console is released
  // before the old game, the reverse of destruction. The new handles are still held, so their
  // names are absent.
  EXPECT_EQ(released, (std::vector<std::string>{"old console", "old game"}));
}

TEST_F(PluginBase, MoveAssigningTakesTheSourceAndReleasesTheOldHandlesConsoleFirst) {
  BakkesModPlugin target = filled("old");
  BakkesModPlugin source = filled("new");
  const CVarManagerWrapper *consoleObject = source.consoleHandle.get();

  BakkesModPlugin &result = (target = std::move(source));
  EXPECT_EQ(&result, &target);
  EXPECT_EQ(target.consoleHandle.get(), consoleObject);
  // The target is the sole owner now, where copy assignment would leave two.
  EXPECT_EQ(target.consoleHandle.use_count(), 1);
  EXPECT_EQ(target.gameHandle.use_count(), 1);
  // NOLINTBEGIN(bugprone-use-after-move): the emptied source is what is being checked
  EXPECT_EQ(source.consoleHandle, nullptr);
  EXPECT_EQ(source.gameHandle, nullptr);
  // NOLINTEND(bugprone-use-after-move)
  EXPECT_EQ(released, (std::vector<std::string>{"old console", "old game"}));
}

TEST_F(PluginBase, AssigningAnObjectToItselfLeavesHandlesAndCountsAsTheyWere) {
  BakkesModPlugin plugin = filled("a");
  const CVarManagerWrapper *consoleObject = plugin.consoleHandle.get();
  const GameWrapper *gameObject = plugin.gameHandle.get();
  // Through a second name, so that the compiler lets the self-assignment stand.
  BakkesModPlugin &alias = plugin;

  EXPECT_EQ(&(plugin = alias), &plugin);
  EXPECT_EQ(plugin.consoleHandle.get(), consoleObject);
  EXPECT_EQ(plugin.gameHandle.get(), gameObject);
  EXPECT_EQ(plugin.consoleHandle.use_count(), 1);
  EXPECT_EQ(plugin.gameHandle.use_count(), 1);

  // Moving an object into itself must not empty the handles, although a move from another object
  // does.
  EXPECT_EQ(&(plugin = std::move(alias)), &plugin);
  EXPECT_EQ(plugin.consoleHandle.get(), consoleObject);
  EXPECT_EQ(plugin.gameHandle.get(), gameObject);
  EXPECT_EQ(plugin.consoleHandle.use_count(), 1);
  EXPECT_EQ(plugin.gameHandle.use_count(), 1);
  // Counts of 1 alone could hide a release followed by a new object; the empty list and the
  // unchanged addresses together rule that out.
  EXPECT_TRUE(released.empty());
}

TEST_F(PluginBase, AssigningIntoAPluginKeepsItsOwnClass) {
  Velorim velorim;
  BakkesModPlugin &asBase = velorim;
  const BakkesModPlugin plain = filled("a");

  asBase = plain;
  // typeid on a reference to a polymorphic object gives its dynamic class. Assignment through the
  // base may replace the handles but must leave the object a Velorim.
  EXPECT_EQ(typeid(asBase), typeid(Velorim));
  EXPECT_EQ(velorim.consoleHandle, plain.consoleHandle);

  // The right side is a temporary, so this takes the move assignment where the one above took the
  // copy.
  asBase = BakkesModPlugin();
  EXPECT_EQ(typeid(asBase), typeid(Velorim));
  EXPECT_EQ(velorim.consoleHandle, nullptr);
}

TEST_F(PluginBase, APlainPluginDoesNothingOnLoadAndUnload) {
  std::vector<std::string> trace;
  host.setTraceSink([&trace](std::string_view line) { trace.emplace_back(line); });
  BakkesModPlugin plugin;
  plugin.consoleHandle = host.consoleHandle();
  plugin.gameHandle = host.gameHandle();
  // The host may hold references of its own, so the counts are compared with what they were before
  // the calls, not with a fixed number.
  const auto consoleUses = plugin.consoleHandle.use_count();
  const auto gameUses = plugin.gameHandle.use_count();

  // Both handles are set, so a call made through either could reach the host and show in the
  // trace, the log or the registrations.
  plugin.onLoad();
  plugin.onUnload();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(host.consoleLog().empty());
  EXPECT_EQ(host.registrations(), hostsim::Registrations{});
  EXPECT_EQ(plugin.consoleHandle.use_count(), consoleUses);
  EXPECT_EQ(plugin.gameHandle.use_count(), gameUses);
}

TEST(AutoClassInit, ZeroesExactlyTheGivenNumberOfBytesFromTheObjectsStart) {
  // The host's compiler calls this on raw storage before it constructs the object there.
  alignas(BakkesModPlugin) unsigned char storage[sizeof(BakkesModPlugin) + 8];
  // The sizes cover nothing, one byte, a length that is no multiple of a pointer's size, and the
  // whole object.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{13}, sizeof(BakkesModPlugin)}) {
    SCOPED_TRACE("size " + std::to_string(size));
    // Refilled for every size, so that zeros from the previous round cannot pass for this one's.
    std::memset(storage, 0xAB, sizeof storage);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    reinterpret_cast<BakkesModPlugin *>(storage)->__autoclassinit2(size);
    // The check runs on into the 8 bytes behind the object, where a write past its end would show.
    for (std::size_t i = 0; i < sizeof storage; ++i) {
      ASSERT_EQ(storage[i], i < size ? 0x00 : 0xAB) << "byte " << i;
    }
  }
}

} // namespace
