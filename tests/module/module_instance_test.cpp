// The built Velorim module loaded with dlopen, as the host loads it: its export record and the
// rules of its one plug-in instance.
#include <gtest/gtest.h>
#include <memory>

#include "hostsim/Module.h"
#include "module/ExportRecordChecks.h"

namespace velorim::moduletest {
namespace {

class DlopenedModule final : public OpenedModule {
public:
  explicit DlopenedModule(const char *path) : library_(path) {}
  [[nodiscard]] void *symbol(const char *name) const override { return library_.symbol(name); }

private:
  hostsim::DynamicLibrary library_;
};

std::unique_ptr<OpenedModule> openVelorim() {
  return std::make_unique<DlopenedModule>(VELORIM_MODULE_PATH);
}

// Each test loads the module itself, so that it starts with an empty holder.
class VelorimModule : public ::testing::Test {
protected:
  std::unique_ptr<OpenedModule> module = openVelorim();
};

TEST_F(VelorimModule, ExportsItsRecordWithEveryFieldAtItsOffset) {
  expectExportRecord(*module);
}

TEST_F(VelorimModule, GivesTheSameHolderAndOneObjectOnEveryGetPlugin) {
  expectGetPluginTwiceGivesOneObject(*module);
}

TEST_F(VelorimModule, ReleasesTheObjectOnceHoweverOftenDeleteMeRuns) {
  expectDeleteMeReleasesOnce(*module);
}

TEST_F(VelorimModule, MakesAFreshObjectInTheSameHolderAfterDeleteMe) {
  expectFreshObjectAfterDeleteMe(*module);
}

TEST_F(VelorimModule, LetsAHeldCopyOutliveDeleteMeAndMakesASecondObjectBesideIt) {
  expectHeldCopyOutlivesDeleteMe(*module);
}

TEST(VelorimModuleUnload, ReleasesAnObjectTheHostNeverDeleted) {
  expectUnloadReleasesAnUndeletedObject(&openVelorim);
}

TEST(VelorimModuleUnload, KeepsTheConsoleForTheLogChannelUntilTheModuleGoes) {
  expectConsoleHeldUntilUnload(&openVelorim);
}

} // namespace
} // namespace velorim::moduletest
