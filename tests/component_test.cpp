// The command object's four operations and the module-wide state.
#include <gtest/gtest.h>

#include "fakes/DialogRig.h"

namespace kdr::test {
namespace {

const std::wstring kHelpKey = L"Software\\Vorlane\\Applications\\Test.Application\\Help\\HelpFile";

TEST(Component, HelpFileNameFollowsTheCurrentApplication) {
  DialogRig rig;
  CFileNew fileNew(rig.module);
  EXPECT_EQ(fileNew.HelpFileName(), L"");  // no current application: no report either

  rig.host.provider->current = rig.app;
  EXPECT_EQ(fileNew.HelpFileName(), L"");  // an application without a help value
  rig.registry.SetString(settings::RegRoot::LocalMachine, kHelpKey, L"", L"C:\\Help\\host.chm");
  EXPECT_EQ(fileNew.HelpFileName(), L"C:\\Help\\host.chm");
  EXPECT_EQ(rig.host.providerCreations, 1);  // created once and kept
  EXPECT_TRUE(rig.reports().empty());

  rig.host.provider->failing.insert("CurrentApplication");
  EXPECT_EQ(fileNew.HelpFileName(), L"");
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.CFileNew:HelpFileName"});
}

TEST(Component, CommandInitializeHandsAnyObjectOnAndBuildsTheDialogOnce) {
  DialogRig rig;
  CFileNew fileNew(rig.module);
  EXPECT_EQ(rig.dialogs.windows.size(), 0u);  // created, not built
  fileNew.Command_Initialize(nullptr);
  ASSERT_EQ(rig.host.controls.size(), 1u);
  EXPECT_EQ(rig.control().commandSets, 1);
  EXPECT_EQ(rig.control().command, nullptr);
  EXPECT_EQ(rig.window().formFont.name, L"Rig Sans");  // Load ran with the build
  fileNew.Command_Initialize(rig.command);
  EXPECT_EQ(rig.dialogs.windows.size(), 1u);
  EXPECT_EQ(rig.control().command, rig.command);
}

TEST(Component, OperationsReportUnderTheirLocations) {
  DialogRig rig;
  rig.host.failing.insert("CreateCommandControl");
  {
    CFileNew fileNew(rig.module);
    fileNew.Command_Initialize(rig.command);
  }
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.CFileNew Command_Initialize"});
}

TEST(Component, ReleasingFreesOnlyItsOwnLoadsSoOtherObjectsKeepTheirStrings) {
  DialogRig rig;
  rig.strings.AddLibrary(kRigLibrary, 0x500);
  auto first = std::make_unique<CFileNew>(rig.module);
  first->Command_Initialize(rig.command);
  rig.host.controls.back()->RaiseInitialize();
  rig.strings.AddLibrary(kRigLibrary, 0x600);  // a second load maps anew
  auto second = std::make_unique<CFileNew>(rig.module);
  second->Command_Initialize(rig.command);
  rig.host.controls.back()->RaiseInitialize();
  ASSERT_EQ(rig.module.ResourceLib(), 0x600u);

  second.reset();
  EXPECT_EQ(rig.strings.frees, std::vector<settings::ModuleHandle>{0x600});
  EXPECT_EQ(rig.module.ResourceLib(), 0x500u);  // the first object's lookups still have a library
  first.reset();
  EXPECT_EQ(rig.strings.frees, (std::vector<settings::ModuleHandle>{0x600, 0x500}));
  EXPECT_EQ(rig.module.ResourceLib(), 0u);

  // An object that never loaded frees nothing.
  { CFileNew never(rig.module); }
  EXPECT_EQ(rig.strings.frees.size(), 2u);
  EXPECT_TRUE(rig.reports().empty());
}

TEST(Component, WithoutAnErrorReporterFailuresAreContained) {
  DialogRig rig;
  rig.host.failing.insert("CreateErrorReporter");
  rig.host.failing.insert("CreateApplicationProvider");
  CFileNew fileNew(rig.module);
  EXPECT_EQ(fileNew.HelpFileName(), L"");
  EXPECT_GE(rig.host.reporterCreations, 1);

  DialogRig other;
  other.host.reporter->fail = true;  // the report call itself fails
  other.app->failing.insert("PrimaryTemplatePath");
  other.Start();
  other.Activate({});
  EXPECT_TRUE(other.host.reporter->calls.empty());
}

TEST(Component, EveryReportCarriesTheFailureDetailsAndTheFixedValues) {
  DialogRig rig;
  rig.app->failing.insert("PrimaryTemplatePath");
  rig.Start();
  rig.Activate({});
  ASSERT_EQ(rig.host.reporter->calls.size(), 1u);
  const auto& call = rig.host.reporter->calls[0];
  EXPECT_EQ(call.location, L"kdrFileNew.FFileNew zuCommand1_Activate");
  EXPECT_EQ(call.source, L"FakeHost");
  EXPECT_EQ(call.description, L"PrimaryTemplatePath failed");
  EXPECT_EQ(call.helpFile, L"host.chm");
  EXPECT_EQ(call.helpContext, 77);
  EXPECT_EQ(call.number, kHostFailure);
  EXPECT_EQ(std::tie(call.style, call.reserved, call.modal), std::make_tuple(48, 0, false));
  EXPECT_EQ(rig.window().modalShows, 0);
}

}  // namespace
}  // namespace kdr::test
