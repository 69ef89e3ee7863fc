// The command object's four operations and the module-wide state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "fakes/DialogRig.h"
#include "fakes/FailingAllocation.h"

namespace kdr::test {
namespace {

// The segment Test.Application is the key name the rig's application reports, and the lookup is
// built from that name. If the two differ, the value set below is never found and the name stays
// empty.
const std::wstring kHelpKey = L"Software\\Vorlane\\Applications\\Test.Application\\Help\\HelpFile";

// Command_Initialize is never called here: HelpFileName asks the application provider for the
// current application and then reads that application's help key, so it needs neither a command
// nor a built dialog.
TEST(Component, HelpFileNameFollowsTheCurrentApplication) {
  DialogRig rig;
  CFileNew fileNew(rig.module);
  EXPECT_EQ(fileNew.HelpFileName(), L"");  // no current application: no report either

  rig.host.provider->current = rig.app;
  EXPECT_EQ(fileNew.HelpFileName(), L"");  // an application without a help value
  // The value is written between two calls on the same object, so this also shows that the empty
  // answer of the call before was not kept and that the registry is read again.
  rig.registry.SetString(settings::RegRoot::LocalMachine, kHelpKey, L"", L"C:\\Help\\host.chm");
  EXPECT_EQ(fileNew.HelpFileName(), L"C:\\Help\\host.chm");
  EXPECT_EQ(rig.host.providerCreations, 1);  // created once and kept
  EXPECT_TRUE(rig.reports().empty());

  // Injected after three quiet calls, so the single report below can only come from the fourth.
  // The caller gets the same empty name as when there is no application or no value; the report
  // alone tells a failure from an absence.
  rig.host.provider->failing.insert(ProviderMember::CurrentApplication);
  EXPECT_EQ(fileNew.HelpFileName(), L"");
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.CFileNew:HelpFileName"});
}

// The constructor makes the dialog object without a window. The first Command_Initialize builds
// the window and its control and hands the command to the control; a later call finds the dialog
// built and only hands over the new command.
TEST(Component, CommandInitializeHandsAnyObjectOnAndBuildsTheDialogOnce) {
  DialogRig rig;
  CFileNew fileNew(rig.module);
  EXPECT_EQ(rig.dialogs.windows.size(), 0u);  // created, not built
  // A null command is passed on like any other. The control's counter of sets tells "set to null"
  // apart from "never set", which the null pointer alone could not show.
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
  // The control is created while Command_Initialize builds the dialog, so the failure has to be
  // armed before that call.
  rig.host.failing.insert(PlatformMember::CreateCommandControl);
  {
    // The object lives in its own scope so that its end is over before the reports are read. An
    // end that stumbled over the half-built dialog would add a second entry to the list.
    CFileNew fileNew(rig.module);
    fileNew.Command_Initialize(rig.command);
  }
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.CFileNew Command_Initialize"});
}

// No memory for the dialog: the creation reports, and so does the end,
// which finds no dialog to unload; the host sees neither.
TEST(Component, ACreationWithoutMemoryForItsDialogReportsItAndTheEnd) {
  DialogRig rig;
  {
    // Armed directly before the constructor, because the next allocation of any kind uses it up.
    // Anything that allocates between these two lines would take the failure in the dialog's
    // place.
    FailNextAllocation();
    CFileNew fileNew(rig.module);
    // Shows that the failure was spent by the time the constructor returned, so the null form
    // below comes from it and no later allocation, such as those of the checks, can still fail.
    EXPECT_FALSE(AllocationFailurePending());
    EXPECT_EQ(fileNew.Form(), nullptr);
  }
  EXPECT_EQ(rig.reports(), (std::vector<std::wstring>{L"kdrFileNew.CFileNew Class_Initialize",
                                                      L"kdrFileNew.CFileNew Class_Terminate"}));
}

// The error reporter is made at the first report and kept for every later
// one, whichever object reports.
TEST(Component, TheErrorReporterIsMadeOnceAndKept) {
  DialogRig rig;
  rig.host.provider->current = rig.app;
  // With this member failing, each HelpFileName call gives one report, which makes the calls below
  // a simple way to ask for the reporter repeatedly.
  rig.host.provider->failing.insert(ProviderMember::CurrentApplication);
  CFileNew first(rig.module);
  CFileNew second(rig.module);
  // The order first, second, first covers a report by another object and a return to the earlier
  // one. Three reports with one creation mean that the reporter is shared by the objects and not
  // held by each.
  for (CFileNew* fileNew : {&first, &second, &first}) EXPECT_EQ(fileNew->HelpFileName(), L"");
  EXPECT_EQ(rig.reports().size(), 3u);
  EXPECT_EQ(rig.host.reporterCreations, 1);
}

// The end frees the language library first, then unloads the dialog.
TEST(Component, TheEndFreesTheLibraryThenUnloadsTheDialog) {
  DialogRig rig;
  // Puts the library's entries into the same log as the window's, which is what makes the order
  // between the two fakes comparable.
  rig.strings.log = &rig.log;
  rig.Start();
  // Drops what the start logged, so the list below holds only what the end of the object does.
  rig.log.entries.clear();
  rig.fileNew.reset();
  EXPECT_EQ(
      rig.log.Only({"strings.FreeLibrary", "window.destroyed"}),
      (std::vector<std::string>{"strings.FreeLibrary(" + std::to_string(kRigLibraryHandle) + ")", "window.destroyed"}));
  EXPECT_TRUE(rig.reports().empty());
}

// The end unloads the dialog before its parts go: what the window raises
// while it is destroyed reaches a closed dialog and does nothing.
TEST(Component, TheEndUnloadsTheDialogSoTheWindowsLastEventsDoNothing) {
  DialogRig rig;
  rig.Start();
  // The hook runs inside the window's destruction and calls the handlers directly. On a dialog
  // still open, either event would tell the application about a dismissal and finish the command,
  // and both would show up in the log.
  rig.window().whileDestroyed = [](FakeDialogWindow& w) {
    w.events->Click(Control::cmdCancel);
    w.events->Form_CloseRequested();
  };
  rig.log.entries.clear();
  rig.fileNew.reset();
  // Guards the check after it: without a destroyed window the hook would not have run, and an
  // empty list would prove nothing.
  EXPECT_TRUE(rig.log.Has("window.destroyed"));
  EXPECT_EQ(rig.log.Only({"app.", "control.Finished", "window.Hide"}), std::vector<std::string>{});
  EXPECT_TRUE(rig.reports().empty());
}

// Each object frees the handle it loaded itself, and the module then falls back to the load before
// it. Traced: the loads give 0x500, then 0x600 as the current library; ending the second object
// frees 0x600 and makes 0x500 current again; ending the first frees 0x500 and leaves 0.
TEST(Component, ReleasingFreesOnlyItsOwnLoadsSoOtherObjectsKeepTheirStrings) {
  DialogRig rig;
  rig.strings.AddLibrary(kRigLibrary, 0x500);
  auto first = std::make_unique<CFileNew>(rig.module);
  first->Command_Initialize(rig.command);
  // The library is loaded by the control's Initialize event and not by Command_Initialize, so both
  // steps are needed. The last control in the list is the one the call above has just created.
  rig.host.controls.back()->RaiseInitialize();
  rig.strings.AddLibrary(kRigLibrary, 0x600);  // a second load maps anew
  auto second = std::make_unique<CFileNew>(rig.module);
  second->Command_Initialize(rig.command);
  rig.host.controls.back()->RaiseInitialize();
  // An assertion that stops the test, since the frees checked below mean nothing unless the second
  // load has become the current one.
  ASSERT_EQ(rig.module.ResourceLib(), 0x600u);

  second.reset();
  EXPECT_EQ(rig.strings.frees, std::vector<settings::ModuleHandle>{0x600});
  EXPECT_EQ(rig.module.ResourceLib(), 0x500u);  // the first object's lookups still have a library
  first.reset();
  EXPECT_EQ(rig.strings.frees, (std::vector<settings::ModuleHandle>{0x600, 0x500}));
  EXPECT_EQ(rig.module.ResourceLib(), 0u);

  // An object that never loaded frees nothing.
  { CFileNew never(rig.module); }
  // Still the two frees from before: the object that came and went above had no handle of its own,
  // and it did not touch anyone else's.
  EXPECT_EQ(rig.strings.frees.size(), 2u);
  EXPECT_TRUE(rig.reports().empty());
}

TEST(Component, WithoutAnErrorReporterFailuresAreContained) {
  DialogRig rig;
  // Both creations fail: HelpFileName first fails at the provider, and then its attempt to report
  // that fails too. Neither may reach the caller, who just gets an empty name.
  rig.host.failing.insert(PlatformMember::CreateErrorReporter);
  rig.host.failing.insert(PlatformMember::CreateApplicationProvider);
  CFileNew fileNew(rig.module);
  EXPECT_EQ(fileNew.HelpFileName(), L"");
  // Asks only that a creation was tried, not how often. As no reporter came of it, a later report
  // may try again.
  EXPECT_GE(rig.host.reporterCreations, 1);

  DialogRig other;
  // The second way to lose a report: the reporter exists, but its call fails. The failing template
  // path gives Activate something to report, and an exception leaving Activate would end the test
  // here.
  other.host.reporter->fail = true;  // the report call itself fails
  other.app->failing.insert(ApplicationMember::PrimaryTemplatePath);
  other.Start();
  other.Activate({});
  EXPECT_TRUE(other.host.reporter->calls.empty());
}

// Source, description, help file, help context and number come from the host's failure, while the
// location is the handler's own. Style, reserved and modal are the same for each report; the
// report about a missing language library, which has no failure behind it, carries the same three
// values.
TEST(Component, EveryReportCarriesTheFailureDetailsAndTheFixedValues) {
  DialogRig rig;
  rig.app->failing.insert(ApplicationMember::PrimaryTemplatePath);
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
  // The template path is read before the fill and the show, so a failure there ends the activation
  // with no dialog on screen.
  EXPECT_EQ(rig.window().modalShows, 0);
}

// ---- The object's life across its own calls --------------------------------------

// The host lets go of its last reference to the command object from inside
// one of its own members that a call of the command object reaches. The
// object must stay whole until that call has returned, and then go.
struct LetGoCase {
  // Becomes the last part of the test's name, so it must be unique within the list and made of
  // letters, digits and underscores, as googletest demands.
  const char* name;
  // Puts `release` inside a member of the host and makes the calls that reach
  // it, as the host and the user would.
  std::function<void(DialogRig&, CountedFileNew&, const std::function<void()>& release)> run;
  std::string after;  // what the call does after the release ("" when it ends there)
};

// Googletest finds this by argument type and uses it in its messages; without it a failing case
// would be printed as the raw bytes of the struct.
void PrintTo(const LetGoCase& c, std::ostream* out) { *out << c.name; }

class CommandObjectLife : public ::testing::TestWithParam<LetGoCase> {};

void Initialize(DialogRig& rig, CountedFileNew& fileNew) {
  // This call builds the dialog, so there is no control to raise anything on before it.
  fileNew->Command_Initialize(rig.command);
  rig.control().RaiseInitialize();
}
// Initialize, then an activation with the user's steps inside its modal show.
void Activate(DialogRig& rig, CountedFileNew& fileNew, std::function<void(FakeDialogWindow&)> user) {
  Initialize(rig, fileNew);
  // The window exists only after Initialize has built it. The steps are therefore placed here,
  // just before the activation whose modal show runs them.
  rig.window().user = std::move(user);
  rig.control().RaiseActivate();
}

TEST_P(CommandObjectLife, AHostThatLetsGoInsideACallLosesTheObjectOnlyOnceTheCallReturns) {
  DialogRig rig;
  CountedFileNew fileNew(rig.module);
  bool released = false;
  bool wholeAfterRelease = false;
  const std::function<void()> release = [&] {
    // A member carrying the hook can be reached more than once in a run, as the host window is
    // when OK hides the dialog twice. Letting go of the same reference a second time would upset
    // the count.
    if (released) return;
    released = true;
    // Marks the moment of the release in the log, so the entries behind it can be told from those
    // in front.
    rig.log.Add("host.released");
    fileNew.Release();
    // Read while the host's member is still on the stack and the command object's call is waiting
    // below it. Only a reference held by that call itself can keep the object whole here.
    wholeAfterRelease = !fileNew.gone();
  };

  GetParam().run(rig, fileNew, release);

  // Stops a case whose member was never reached, since the messages below speak of a release that
  // did happen.
  ASSERT_TRUE(released);
  EXPECT_TRUE(wholeAfterRelease) << "gone while its call was under way";
  EXPECT_TRUE(fileNew.gone()) << "still there once the call returned";
  if (!GetParam().after.empty()) {
    const auto& log = rig.log.entries;
    // The search starts at the marker, so an equal entry logged earlier in the run does not count
    // as proof that the call went on.
    const auto at = std::find(log.begin(), log.end(), "host.released");
    EXPECT_NE(std::find(at, log.end(), GetParam().after), log.end()) << "the call went on after the release";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Component, CommandObjectLife,
    ::testing::Values(LetGoCase{"DocumentsAddDuringOk",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  // After the document is added, OK still has the follow-up, the
                                  // registry write, the dismissal and the finish to do, all on an
                                  // object the host no longer holds.
                                  rig.app->documents->inside[DocumentsMember::Add] = release;
                                  Activate(rig, f, [](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); });
                                },
                                "control.Finished=True"},
                      LetGoCase{"FollowUpDuringOk",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  rig.app->followUp->inside[FollowUpMember::FollowUp] = release;
                                  Activate(rig, f, [](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); });
                                },
                                "control.Finished=True"},
                      LetGoCase{"DialogDismissedDuringCancel",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  rig.app->inside[ApplicationMember::DialogDismissed] = release;
                                  Activate(rig, f, [](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
                                },
                                "control.Finished=True"},
                      LetGoCase{"DialogDismissedDuringTheClose",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  // The tightest of the endings: the close tears down the window
                                  // from within its own modal show while the last outside
                                  // reference to the object is going too.
                                  rig.app->inside[ApplicationMember::DialogDismissed] = release;
                                  Activate(rig, f, [](FakeDialogWindow& w) { w.RequestClose(); });
                                },
                                "control.Finished=True"},
                      LetGoCase{"FinishedDuringEscape",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  Activate(rig, f, [&rig, release](FakeDialogWindow& w) {
                                    // Armed from inside the modal show because the control is
                                    // created only by Initialize. Finishing is the last step of
                                    // Escape, so there is nothing to look for after the release.
                                    rig.control().inside[ControlMember::Finished] = release;
                                    w.PressKey(27);
                                  });
                                },
                                ""},
                      LetGoCase{"HostWindowDuringDeactivate",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  Activate(rig, f, [&rig, release](FakeDialogWindow&) {
                                    // Armed only once the dialog is up, so the release falls into
                                    // the Deactivate call. That call is nested in the activation,
                                    // which must also come back to a whole object.
                                    rig.app->inside[ApplicationMember::Hwnd] = release;
                                    rig.control().RaiseDeactivate();
                                  });
                                },
                                "window.Hide"},
                      LetGoCase{"KeyNameDuringHelp",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  Activate(rig, f, [&rig, release](FakeDialogWindow& w) {
                                    // Initialize reads the key name as well, so arming it any
                                    // earlier would release the object in the wrong call.
                                    rig.app->inside[ApplicationMember::ApplicationKeyName] = release;
                                    w.events->Click(Control::cmdHelp);
                                    w.events->Click(Control::cmdCancel);
                                  });
                                },
                                "desktop.HtmlHelp"},
                      LetGoCase{"TemplatePathDuringActivate",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  rig.app->inside[ApplicationMember::PrimaryTemplatePath] = release;
                                  Activate(rig, f, [](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
                                },
                                "window.ShowModal"},
                      LetGoCase{"WalkDuringActivate",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  // The release comes while the walker is on the stack. The rest
                                  // of the fill and the modal show must still follow.
                                  rig.host.insideWalk = release;
                                  Activate(rig, f, [](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
                                },
                                "window.ShowModal"},
                      LetGoCase{"ApplicationDuringInitialize",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  rig.command->inside[CommandMember::QORApplication] = release;
                                  Initialize(rig, f);
                                },
                                "app.ApplicationKeyName"},
                      LetGoCase{"ControlDuringCommandInitialize",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  // Here the dialog is still being built when the reference goes.
                                  // Building has to be completed and the command handed to the new
                                  // control before the object may end.
                                  rig.host.inside[PlatformMember::CreateCommandControl] = release;
                                  f->Command_Initialize(rig.command);
                                },
                                "control.Command="},
                      LetGoCase{"CurrentApplicationDuringHelpFileName",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  rig.host.provider->current = rig.app;
                                  rig.host.provider->inside[ProviderMember::CurrentApplication] = release;
                                  f->HelpFileName();
                                },
                                "app.ApplicationKeyName"},
                      LetGoCase{"AReportOfAWalkersReportOutsideAWalk",
                                [](DialogRig& rig, CountedFileNew& f, const auto& release) {
                                  Initialize(rig, f);
                                  // The release happens inside the report call itself, so the
                                  // object must outlast its failure handling too, and not just the
                                  // work that failed.
                                  rig.host.reporter->inside = release;
                                  // The walker reports a shortcut when no walk of ours runs;
                                  // resolving it fails (no shell here) and is reported.
                                  f->Form()->Browser()->DirWalk1_ItemFound(kRigFolder, L"", L"x.kdr.lnk");
                                },
                                ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The counterpart of the cases above: the reference that a call takes for its own duration must be
// given back without ending an object that the host still holds.
TEST(Component, AnObjectThatNobodyLetsGoLivesOnAfterItsCalls) {
  DialogRig rig;
  {
    CountedFileNew fileNew(rig.module);
    Activate(rig, fileNew, [](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); });
    EXPECT_FALSE(fileNew.gone());
    // Finishing the command hides the dialog but keeps the control, ready for the next activation.
    EXPECT_FALSE(rig.log.Has("control.released"));
    // No call is under way now, so the release ends the object at once.
    fileNew.Release();
    EXPECT_TRUE(fileNew.gone());
  }
  EXPECT_EQ(rig.log.Count("control.released"), 1u);
  EXPECT_TRUE(rig.reports().empty());
}

}  // namespace
}  // namespace kdr::test
