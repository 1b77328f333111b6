// The built module's dynamic symbol table holds the plug-in interface and nothing else.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "support/ElfDynamicSymbols.h"

namespace velorim::moduletest {
namespace {

TEST(VelorimExportList, IsExactlyTheRecordTheEntryPointsAndTheBaseClass) {
  // Below the three C names stand the Itanium-mangled members of BakkesModPlugin: C1 and C2 are
  // the complete-object and base-object forms of one constructor, D1 and D2 the same for the
  // destructor, and _ZTV, _ZTI and _ZTS its vtable, type info and type name.
  const std::set<std::string> expected = {
      "exports",
      "getPlugin",
      "deleteMe",
      "_ZN9BakkesMod6Plugin15BakkesModPluginC1Ev",
      "_ZN9BakkesMod6Plugin15BakkesModPluginC2Ev",
      "_ZN9BakkesMod6Plugin15BakkesModPluginC1ERKS1_",
      "_ZN9BakkesMod6Plugin15BakkesModPluginC2ERKS1_",
      "_ZN9BakkesMod6Plugin15BakkesModPluginC1EOS1_",
      "_ZN9BakkesMod6Plugin15BakkesModPluginC2EOS1_",
      "_ZN9BakkesMod6Plugin15BakkesModPluginD1Ev",
      "_ZN9BakkesMod6Plugin15BakkesModPluginD2Ev",
      "_ZN9BakkesMod6Plugin15BakkesModPluginaSERKS1_",
      "_ZN9BakkesMod6Plugin15BakkesModPluginaSEOS1_",
      "_ZN9BakkesMod6Plugin15BakkesModPlugin16__autoclassinit2Ey",
      "_ZN9BakkesMod6Plugin15BakkesModPlugin6onLoadEv",
      "_ZN9BakkesMod6Plugin15BakkesModPlugin8onUnloadEv",
      "_ZTVN9BakkesMod6Plugin15BakkesModPluginE",
      "_ZTIN9BakkesMod6Plugin15BakkesModPluginE",
      "_ZTSN9BakkesMod6Plugin15BakkesModPluginE",
  };
  // Whole sets are compared, so an extra symbol fails the test just as a missing one does.
  EXPECT_EQ(velorim::testing::readDynamicLinking(VELORIM_MODULE_PATH).defined(), expected);
}

TEST(ElfDynamicSymbols, RefusesAFileThatIsNoElfObject) {
  // This source file is the sample input: it is text and so lacks the ELF magic bytes.
  EXPECT_THROW((void)velorim::testing::readDynamicLinking(__FILE__), std::runtime_error);
}

} // namespace
} // namespace velorim::moduletest
