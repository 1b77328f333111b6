// Velorim.dll through the Windows loader: its export record at its byte offsets and the rules of
// its one plug-in instance, by the same checks the module suite runs through hostsim's loader.
#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>

#include "module/ExportRecordChecks.h"
#include "windows/LoadedModule.h"

namespace velorim::windows {
namespace {

std::unique_ptr<moduletest::OpenedModule> loadVelorim() {
  auto module = std::make_unique<LoadedModule>();
  EXPECT_TRUE(module->loaded()) << "LoadLibraryW(" << builtModulePath().string()
                                << ") failed with error " << GetLastError();
  return module->loaded() ? std::move(module) : nullptr;
}

// Each test loads the module itself, so that it starts with an empty holder.
class VelorimDll : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(module, nullptr); }
  std::unique_ptr<moduletest::OpenedModule> module = loadVelorim();
};

TEST_F(VelorimDll, ExportsItsRecordWithEveryFieldAtItsOffset) {
  moduletest::expectExportRecord(*module);
}

TEST_F(VelorimDll, GivesTheSameHolderAndOneObjectOnEveryGetPlugin) {
  moduletest::expectGetPluginTwiceGivesOneObject(*module);
}

TEST_F(VelorimDll, MakesItsObjectOfClassVelorim) {
  const moduletest::EntryPoints entry = moduletest::findEntryPoints(*module);
  ASSERT_TRUE(moduletest::complete(entry));
  BakkesMod::Plugin::PluginHandle *holder = entry.getPlugin();
  ASSERT_TRUE(holder != nullptr && *holder);
  // The type information lives in the DLL and is not exported; its Itanium name is all a
  // program outside can compare.
  const BakkesMod::Plugin::BakkesModPlugin &object = **holder;
  EXPECT_STREQ(typeid(object).name(), "7Velorim");
  entry.deleteMe();
}

TEST_F(VelorimDll, ReleasesTheObjectOnceHoweverOftenDeleteMeRuns) {
  moduletest::expectDeleteMeReleasesOnce(*module);
}

TEST_F(VelorimDll, MakesAFreshObjectInTheSameHolderAfterDeleteMe) {
  moduletest::expectFreshObjectAfterDeleteMe(*module);
}

TEST_F(VelorimDll, LetsAHeldCopyOutliveDeleteMeAndMakesASecondObjectBesideIt) {
  moduletest::expectHeldCopyOutlivesDeleteMe(*module);
}

TEST(VelorimDllUnload, ReleasesAnObjectTheHostNeverDeleted) {
  moduletest::expectUnloadReleasesAnUndeletedObject(&loadVelorim);
}

TEST(VelorimDllUnload, KeepsTheConsoleForTheLogChannelUntilTheModuleGoes) {
  moduletest::expectConsoleHeldUntilUnload(&loadVelorim);
}

} // namespace
} // namespace velorim::windows
