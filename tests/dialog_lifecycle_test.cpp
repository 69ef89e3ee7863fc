// The command control's events and the ways an activation ends, on fakes.
#include <gtest/gtest.h>

#include <optional>

#include "fakes/DialogRig.h"

namespace kdr::test {
namespace {

using Steps = std::vector<std::string>;

// The handles are printed in decimal: 28784 is 0x7070, the dialog's window, which is also the
// owner given to the help call. The host's window comes first because it is the one being moved.
const std::string kReorder = "desktop.SetWindowPos(16962,28784,0,0,0,0,3)";  // host below dialog, no move/size

struct Ending {
  const char* name;
  // Runs inside the modal show, which is where the user's input and the host's own calls arrive.
  std::function<void(FakeDialogWindow&, DialogRig&)> act;
  Steps expected;  // dismissal, window order, hide and finish, in order
  // True if the dialog ends unloaded. In the other endings it is only hidden and keeps its window
  // for the next activation.
  bool closed;
};

class ActivationEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(ActivationEnding, SetsTheHostFlagsInOrder) {
  DialogRig rig;
  rig.Start();
  rig.Activate([&](FakeDialogWindow& w) { GetParam().act(w, rig); });

  EXPECT_EQ(rig.log.Only(
                {"app.DialogDismissed", "desktop.SetWindowPos", "window.Hide", "window.destroyed", "control.Finished"}),
            GetParam().expected);
  // Compared as two truth values, so a dialog that closes when it should only hide fails just as
  // one that stays open when it should close.
  EXPECT_EQ(rig.form().state() == dialog::FFileNew::State::Closed, GetParam().closed);
  EXPECT_TRUE(rig.reports().empty());
}

// The lists differ on purpose. Escape finishes without telling the application of a dismissal, and
// Deactivate hides without setting either flag. OK reorders and hides twice: once before it adds
// the document and once more after the dismissal.
INSTANTIATE_TEST_SUITE_P(
    DialogLifecycle, ActivationEnding,
    ::testing::Values(Ending{"Cancel",
                             [](FakeDialogWindow& w, DialogRig&) { w.events->Click(Control::cmdCancel); },
                             {"app.DialogDismissed=True", kReorder, "window.Hide", "control.Finished=True"},
                             false},
                      Ending{"Escape",
                             [](FakeDialogWindow& w, DialogRig&) { w.PressKey(27); },
                             {"window.Hide", "control.Finished=True"},
                             false},
                      Ending{"EscapeWithShiftCtrlAlt",
                             [](FakeDialogWindow& w, DialogRig&) { w.PressKey(27, 7); },
                             {"window.Hide", "control.Finished=True"},
                             false},
                      Ending{"OtherKeysDoNothing",
                             [](FakeDialogWindow& w, DialogRig&) {
                               // 26 and 28 are the neighbours of Escape's 27, to catch a
                               // comparison that is off by one. 13, 32, 9 and 112 are Enter,
                               // Space, Tab and F1.
                               for (int key : {13, 32, 9, 112, 26, 28}) w.PressKey(static_cast<std::int16_t>(key));
                             },
                             {},
                             false},
                      Ending{"CloseRequest",
                             [](FakeDialogWindow& w, DialogRig&) { w.RequestClose(); },
                             {"app.DialogDismissed=True", "control.Finished=True", "window.destroyed"},
                             true},
                      Ending{"Ok",
                             [](FakeDialogWindow& w, DialogRig&) { w.events->Click(Control::cmdOK); },
                             {kReorder, "window.Hide", "app.DialogDismissed=True", kReorder, "window.Hide",
                              "control.Finished=True"},
                             false},
                      Ending{"DeactivateFromHost",
                             [](FakeDialogWindow&, DialogRig& rig) { rig.control().RaiseDeactivate(); },
                             {kReorder, "window.Hide"},
                             false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DialogLifecycle, InitializeTakesTheApplicationLoadsTheLibraryAndSetsCaptionsInOrder) {
  DialogRig rig;
  // Written before the start because the extension is read once, during the control's Initialize.
  rig.registry.SetString(settings::RegRoot::LocalMachine, L"Software\\Vorlane\\Applications\\Test.Application\\Setup",
                         L"ApplicationExtension", L"drw");
  rig.Start();

  EXPECT_EQ(rig.form().Application(), rig.app);
  EXPECT_EQ(rig.module.ResourceLib(), kRigLibraryHandle);
  // The locator is needed only to work out the file name and is let go right after it has
  // answered.
  EXPECT_EQ(rig.log.Only({"locator."}), (Steps{"locator.LibraryFolder=C:\\Component", "locator.BaseName=kdrFileNew_",
                                               "locator.LibraryFileName", "locator.released"}));
  EXPECT_EQ(rig.window().captionOrder,
            (std::vector<Control>{Control::Form, Control::lblTemplates, Control::cmdOK, Control::cmdCancel,
                                  Control::cmdSetAsDefault, Control::cmdHelp}));
  // The strings fake answers with "text" and the number asked for, so a caption shows directly
  // which string it was taken from.
  EXPECT_EQ(rig.window().captions[Control::Form], L"text1002");
  EXPECT_EQ(rig.window().captions[Control::cmdHelp], L"text1007");
  EXPECT_EQ(rig.form().AppExtension(), L"drw");
  EXPECT_TRUE(rig.reports().empty());
}

// The two flags record how far Initialize got. Its steps are to take the application, load the
// library, set the captions and read the extension; a failure ends the remaining steps but undoes
// none of those done.
struct InitFailure {
  const char* name;
  std::function<void(DialogRig&)> arrange;
  bool captionsSet;
  bool extensionSet;
  std::vector<std::wstring> reports;
};

class InitializeFailure : public ::testing::TestWithParam<InitFailure> {};

TEST_P(InitializeFailure, LeavesWhatItsStepsHadDone) {
  DialogRig rig;
  rig.registry.SetString(settings::RegRoot::LocalMachine, L"Software\\Vorlane\\Applications\\Test.Application\\Setup",
                         L"ApplicationExtension", L"drw");
  // The arrangement must be in place before the start, as that is where Initialize runs.
  GetParam().arrange(rig);
  rig.Start();
  EXPECT_EQ(rig.reports(), GetParam().reports);
  // Looks at whether captions were set at all, not at their text. With no library loaded they are
  // still set, just to empty strings.
  EXPECT_EQ(!rig.window().captionOrder.empty(), GetParam().captionsSet);
  EXPECT_EQ(rig.form().AppExtension(), GetParam().extensionSet ? L"drw" : L"");
}

const std::wstring kInitLocation = L"kdrFileNew.FFileNew zuCommand1_Initialize";

// In the first four cases a step fails and Initialize stops there with one report under its own
// location. A library that does not load is different: it is reported under a location of its own,
// and the captions and the extension still follow.
INSTANTIATE_TEST_SUITE_P(
    DialogLifecycle, InitializeFailure,
    ::testing::Values(
        InitFailure{"CommandObjectWithoutApplication",
                    [](DialogRig& rig) { rig.command->failing.insert(CommandMember::QORApplication); },
                    false,
                    false,
                    {kInitLocation}},
        InitFailure{"EmptyApplication",  // no load, no load report; captions from the null handle; then the read fails
                    [](DialogRig& rig) { rig.command->application = nullptr; },
                    true,
                    false,
                    {kInitLocation}},
        InitFailure{"LocatorCannotBeCreated",
                    [](DialogRig& rig) { rig.host.failing.insert(PlatformMember::CreateResourceLibraryLocator); },
                    false,
                    false,
                    {kInitLocation}},
        InitFailure{"KeyNameUnreadable",
                    [](DialogRig& rig) { rig.app->failing.insert(ApplicationMember::ApplicationKeyName); },
                    true,
                    false,
                    {kInitLocation}},
        InitFailure{"LibraryDoesNotLoad",  // its own report; Initialize goes on
                    [](DialogRig& rig) { rig.strings.files.clear(); },
                    true,
                    true,
                    {L"kdrFileNew.CFileNew Command_Initialize()--Failed to Load kdrFileNew_<>.dll Resource Lib"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DialogLifecycle, MissingLibraryGivesEmptyCaptionsAndAnEmptyFailureReport) {
  DialogRig rig;
  rig.strings.files.clear();
  rig.Start();
  ASSERT_EQ(rig.host.reporter->calls.size(), 1u);
  const auto& call = rig.host.reporter->calls[0];
  // A load that gives no handle is not a failure raised by anyone, so the report has no number,
  // source or description to pass on. Only the location says what went wrong.
  EXPECT_EQ(call.number, 0);
  EXPECT_EQ(call.source, L"");
  EXPECT_EQ(call.description, L"");
  EXPECT_EQ(call.helpContext, 0);
  EXPECT_EQ(std::tie(call.style, call.reserved, call.modal), std::make_tuple(48, 0, false));
  EXPECT_EQ(rig.window().captions[Control::cmdOK], L"");
  EXPECT_EQ(rig.module.ResourceLib(), 0u);
}

// A command without an application loads no language library (the
// captions stay empty) and reports only what needed the application.
TEST(DialogLifecycle, InitializeWithoutAnApplicationLoadsNoLibrary) {
  DialogRig rig;
  // Without this link a load would leave no entry, and the empty list below would prove nothing.
  rig.strings.log = &rig.log;
  rig.command->application = nullptr;
  rig.Start();
  EXPECT_TRUE(rig.log.Only({"strings.LoadLibraryAsData"}).empty());
  EXPECT_EQ(rig.module.ResourceLib(), 0u);
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.FFileNew zuCommand1_Initialize"});
}

// A root is added for each folder that exists, first for the application's primary folder and then
// for the one in the registry, unless both are the same folder.
TEST(DialogLifecycle, ActivateRootsFromBothFolders) {
  struct Case {
    const wchar_t* primary;
    const wchar_t* registryPath;
    std::vector<std::wstring> rootTexts;
    bool looks1008Up;  // only for a primary folder that passed the check
    bool looks1001Up;
  };
  const std::wstring second = L"D:\\Shared";
  for (const auto& c :
       {Case{kRigFolder, L"D:\\Shared\\", {L"text1008", L"text1001"}, true, true},
        Case{L"C:\\Missing", L"D:\\Shared", {L"text1001"}, false, true},
        Case{kRigFolder, L"c:\\TEMPLATES", {L"text1008"}, true, false},
        // The registry's folder is compared with the primary folder as checked.
        Case{L"  C:\\Templates\\ ", L"c:\\TEMPLATES", {L"text1008"}, true, false},
        Case{kRigFolder, L" C:\\Templates\\", {L"text1008"}, true, false}, Case{L"", L"", {}, false, false}}) {
    DialogRig rig;
    // The second folder must exist in the fake file system to pass the check. C:\Missing is
    // deliberately not added anywhere.
    rig.files.AddFolder(second);
    rig.app->primaryTemplatePath = c.primary;
    rig.registry.SetString(settings::RegRoot::LocalMachine,
                           L"Software\\Vorlane\\Applications\\Test.Application\\TemplatePath", L"", c.registryPath);
    rig.Start();
    // The start has looked up the captions; clearing leaves only the lookups made by the
    // activation.
    rig.strings.lookups.clear();
    rig.Activate({});

    std::vector<std::wstring> roots;
    for (auto& node : rig.form().Browser()->TreeNodes()) {
      if (node.Parent() == nullptr) roots.emplace_back(node.Text());
    }
    EXPECT_EQ(roots, c.rootTexts) << ToUtf8(c.primary) << " / " << ToUtf8(c.registryPath);
    const auto looked = [&](std::uint32_t id) {
      return std::any_of(rig.strings.lookups.begin(), rig.strings.lookups.end(),
                         [id](const auto& lookup) { return lookup.id == id; });
    };
    // A root's text is fetched only when that root is added, so a folder that is dropped causes no
    // lookup.
    EXPECT_EQ(looked(1008u), c.looks1008Up);
    EXPECT_EQ(looked(1001u), c.looks1001Up);
    EXPECT_TRUE(rig.reports().empty());
    EXPECT_EQ(rig.window().modalShows, 1);  // shown even with no root
    // Holds for the case with no folder at all as well, so the walker is set up regardless of
    // whether there is anything to walk.
    EXPECT_TRUE(rig.log.Has("Recursive=True"));
  }
}

// "key" of every node in Index order, "+" after an open one.
std::vector<std::string> Tree(DialogRig& rig) {
  std::vector<std::string> keys;
  for (auto& node : rig.form().Browser()->TreeNodes())
    keys.push_back(ToUtf8(node.Key()) + (node.Expanded() ? "+" : ""));
  return keys;
}

TEST(DialogLifecycle, EveryActivationShowsTheFoldersAsTheyAreThenWithoutAReport) {
  DialogRig rig;
  const std::wstring sub = std::wstring(kRigFolder) + L"\\Sub";
  rig.AddSubfolder(kRigFolder, L"Sub");
  rig.AddTemplate(sub, L"s.kdr");
  rig.Start();
  const auto choose = [&](const std::wstring& key) {
    // The key is copied into the returned function, which then does not depend on the argument it
    // was made from.
    return [&rig, key](FakeDialogWindow& w) {
      w.events->TreeView1_NodeClick(*rig.form().Browser()->TreeNodes().Find(key));
      w.events->Click(Control::cmdOK);
    };
  };
  const auto cancel = [](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); };

  // The first template in order (a.kdr) is highlighted, its folder open; the user takes s.kdr.
  rig.Activate(choose(sub + L"\\s.kdr"));
  // The order is that of insertion, not of the tree as shown: the folder walk comes before the
  // file walk, so Sub stands ahead of a.kdr, and s.kdr comes last although it lies inside Sub.
  EXPECT_EQ(Tree(rig), (std::vector<std::string>{"C:\\Templates+", "C:\\Templates\\Sub", "C:\\Templates\\a.kdr",
                                                 "C:\\Templates\\Sub\\s.kdr"}));
  EXPECT_EQ(rig.window().clears, 0) << "the first fill finds nothing to clear";

  // Unchanged: the same nodes, the remembered template highlighted and current, its folder opened.
  rig.log.entries.clear();
  rig.Activate(cancel);
  EXPECT_EQ(Tree(rig), (std::vector<std::string>{"C:\\Templates+", "C:\\Templates\\Sub+", "C:\\Templates\\a.kdr",
                                                 "C:\\Templates\\Sub\\s.kdr"}));
  EXPECT_EQ(rig.window().clears, 1);
  const browser::Node* remembered = rig.form().Browser()->TreeNodes().Find(sub + L"\\s.kdr");
  EXPECT_EQ(rig.current(), remembered);
  EXPECT_EQ(rig.window().dropHighlight, remembered);
  // The fill may switch this control more than once; the state that counts is the last one before
  // the user can act. At least one such entry must exist for the access to be valid.
  EXPECT_EQ(rig.log.Only({"window.Enabled(101)"}).back(), "window.Enabled(101)=True");

  // A template came; the subfolder went, with the remembered template.
  rig.AddTemplate(kRigFolder, L"new.kdr");
  // Both scripts have to change. Key 2 is the walk that reports folders and key 0 the one that
  // reports files, and since the file walk goes into subfolders, the root's own list still names
  // the files of Sub.
  rig.host.walkScript.erase({2, kRigFolder});
  auto& files = rig.host.walkScript[{0, kRigFolder}];
  files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& item) { return item.parentPath == sub; }),
              files.end());
  rig.Activate(cancel);
  EXPECT_EQ(Tree(rig), (std::vector<std::string>{"C:\\Templates+", "C:\\Templates\\a.kdr", "C:\\Templates\\new.kdr"}));
  // No other template takes its place as the current node, although a.kdr is still in the tree.
  EXPECT_EQ(rig.current(), nullptr) << "the remembered template is gone, and it was the current one";

  // The root's folder went.
  rig.files.folders.clear();
  rig.Activate(cancel);
  EXPECT_EQ(Tree(rig), std::vector<std::string>{});
  // One show for each of the four activations, the last of them over an empty tree.
  EXPECT_EQ(rig.window().modalShows, 4);
  EXPECT_TRUE(rig.reports().empty());
}

// A fill that lasts a moment shows the wait cursor, and the cursor before it
// is back before the dialog shows; a quick one leaves the cursor alone.
TEST(DialogLifecycle, AFillLongerThanAMomentShowsTheWaitCursorUntilItEnds) {
  struct Case {
    const char* name;
    int templates;
    // Stands in for the time the items take, so a slow fill can be played without waiting.
    int msPerReading;  // the clock moves on at each reading
    std::vector<std::string> cursor;
  };
  // Time decides and not the number of items: 300 items on a clock that stands still show no wait
  // cursor, while 5 at 100 ms per reading do. At 10 ms per reading, 5 items stay short and 300 add
  // up.
  const Case cases[] = {
      {"many quick items", 300, 0, {"window.ShowModal"}},
      {"a few quick items", 5, 10, {"window.ShowModal"}},
      {"a few slow items", 5, 100, {"desktop.ShowWaitCursor", "desktop.RestoreCursor(119)", "window.ShowModal"}},
      {"many items", 300, 10, {"desktop.ShowWaitCursor", "desktop.RestoreCursor(119)", "window.ShowModal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogRig rig;
    for (int t = 0; t < c.templates; ++t) rig.AddTemplate(kRigFolder, L"t" + std::to_wstring(t) + L".kdr");
    rig.desktop.tick = std::chrono::milliseconds(c.msPerReading);
    rig.Start();
    rig.log.entries.clear();
    rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
    std::vector<std::string> seen;
    for (const auto& e : rig.log.entries) {
      // Searching backwards from position 0 only is a test for the beginning of the string. The
      // modal show is kept in the same list to prove that the cursor is back before it.
      if (e.rfind("desktop.", 0) == 0 && e.find("Cursor") != std::string::npos) seen.push_back(e);
      if (e == "window.ShowModal") seen.push_back(e);
    }
    EXPECT_EQ(seen, c.cursor);
    // 0x77 is the 119 of the restore entry: the cursor from before the fill. The quick cases must
    // leave it in place as well.
    EXPECT_EQ(rig.desktop.cursor, 0x77u);
  }
}

// The wait cursor is its fill's alone: a report of the walker that comes
// after the fill, while the dialog is shown or once Activate has returned,
// reaches nothing of a fill that is over, however late it comes.
TEST(DialogLifecycle, AReportAfterTheFillReachesNothingOfIt) {
  DialogRig rig;
  rig.Start();
  rig.log.entries.clear();
  const auto lateReport = [&rig] {
    // One more reading of the clock would now exceed any moment the fill allows, so a timing still
    // attached to the walker would show the wait cursor at this report.
    rig.desktop.tick = std::chrono::milliseconds(1000);  // long past the fill's moment
    rig.form().Browser()->DirWalk1_ItemFound(kRigFolder, L"", L"late.kdr");
  };
  rig.Activate([&](FakeDialogWindow& w) {
    lateReport();
    w.events->Click(Control::cmdCancel);
  });
  // The second late report comes when Activate has returned and everything local to that fill has
  // ended. The walker lives on with the dialog and can still report.
  lateReport();

  EXPECT_FALSE(rig.log.Has("desktop.ShowWaitCursor"));
  EXPECT_EQ(rig.desktop.cursor, 0x77u);
  EXPECT_TRUE(rig.reports().empty());
}

// The wait cursor is no part of the fill: a desktop that cannot read its
// clock, show the wait cursor or put the one before it back leaves the tree,
// the show and the reports as they would have been.
TEST(DialogLifecycle, AWaitCursorThatFailsLeavesTheFillTheShowAndTheReportsAlone) {
  // Plays the same slow fill with or without one failing desktop member and hands back the tree,
  // so that the runs can be compared.
  const auto fill = [](std::optional<DesktopMember> failing, std::vector<std::string>& tree) {
    DialogRig rig;
    for (int t = 0; t < 5; ++t) rig.AddTemplate(kRigFolder, L"t" + std::to_wstring(t) + L".kdr");
    rig.desktop.tick = std::chrono::milliseconds(100);  // slow enough for the wait cursor
    if (failing) rig.desktop.failing.insert(*failing);
    rig.Start();
    rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
    tree = Tree(rig);
    EXPECT_EQ(rig.window().modalShows, 1);
    EXPECT_TRUE(rig.reports().empty());
  };
  std::vector<std::string> expected;
  // The run on a working desktop supplies the expected tree; the runs after it must match it node
  // for node.
  fill(std::nullopt, expected);
  // The three members cover the timing, the switch to the wait cursor and the way back. A failure
  // at any of them must stay inside and neither stop the walk nor be reported.
  for (const DesktopMember failing :
       {DesktopMember::Now, DesktopMember::ShowWaitCursor, DesktopMember::RestoreCursor}) {
    SCOPED_TRACE(std::string(NameOf(failing)));
    std::vector<std::string> tree;
    fill(failing, tree);
    EXPECT_EQ(tree, expected);
  }
}

TEST(DialogLifecycle, TheExtensionReadAtInitializeCountsInEveryLaterFillOfARebuiltDialogToo) {
  DialogRig rig;
  rig.registry.SetString(settings::RegRoot::LocalMachine, L"Software\\Vorlane\\Applications\\Test.Application\\Setup",
                         L"ApplicationExtension", L"drw");
  rig.AddTemplate(kRigFolder, L"c.drw");
  rig.Start();
  // Both passes use the same command object, so the second shows that the extension outlives the
  // window and the tree it was first used with.
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "rebuilt" : "first build");
    if (rebuilt) {
      rig.form().Unload();
      rig.fileNew->Command_Initialize(rig.command);  // built again; no Initialize reads the extension
    }
    rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
    // c.drw gets into the tree only if the extension from the registry is accepted in addition to
    // the built-in one.
    EXPECT_NE(rig.form().Browser()->TreeNodes().Find(L"C:\\Templates\\c.drw"), nullptr);
  }
  EXPECT_EQ(rig.dialogs.windows.size(), 2u);
}

// With no activation under way, Terminate drops the application but leaves the control connected.
// The next Activate therefore still arrives, fails on the missing application and is reported.
TEST(DialogLifecycle, AfterTerminateActivateFailsAtItsFirstHostAccessAndShowsNothing) {
  DialogRig rig;
  rig.Start();
  rig.control().RaiseTerminate();
  EXPECT_EQ(rig.form().Application(), nullptr);
  rig.control().RaiseActivate();
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.FFileNew zuCommand1_Activate"});
  EXPECT_EQ(rig.window().modalShows, 0);
}

TEST(DialogLifecycle, CloseByCodeSetsNeitherFlagAndAClosedDialogIsBuiltAfresh) {
  DialogRig rig;
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) { w.RequestClose(); });
  // The checks after this depend on the dialog having been closed and not just hidden. Closing
  // alone creates no new window; that waits for the next call that needs one.
  ASSERT_EQ(rig.form().state(), dialog::FFileNew::State::Closed);
  EXPECT_EQ(rig.dialogs.windows.size(), 1u);

  // Reached again: a new window with its design captions and an empty tree.
  rig.fileNew->Command_Initialize(rig.command);
  EXPECT_EQ(rig.dialogs.windows.size(), 2u);
  // The captions from the language library are set by the control's Initialize event, which has
  // not been raised for the new window.
  EXPECT_EQ(rig.window().captions[Control::cmdOK], L"design");
  EXPECT_EQ(rig.form().Browser()->TreeNodes().Count(), 0u);

  rig.log.entries.clear();
  // Ending the object unloads the dialog through code and not through a request of the user, so
  // the window is destroyed without a dismissal or a finish.
  rig.fileNew.reset();  // Class_Terminate unloads by code
  EXPECT_FALSE(rig.log.Has("app.DialogDismissed=True"));
  EXPECT_FALSE(rig.log.Has("control.Finished=True"));
  EXPECT_TRUE(rig.log.Has("window.destroyed"));
}

// The entries among those logged while body ran that start with one of the
// prefixes, in order.
Steps LoggedDuring(EventLog& log, std::initializer_list<std::string> prefixes, const std::function<void()>& body) {
  EventLog during;
  // An index is kept and not an iterator, because the body adds entries and may move the log's
  // storage. The body must not clear the log.
  const auto from = log.entries.size();
  body();
  during.entries.assign(log.entries.begin() + static_cast<std::ptrdiff_t>(from), log.entries.end());
  return during.Only(prefixes);
}

TEST(DialogLifecycle, TheUsersCloseDestroysTheWindowAndLetsGoOfItsControlsBeforeItReturns) {
  DialogRig rig;
  rig.Start();
  // Taken before the close, since the rig's accessor is for the control in use. The fake itself
  // stays alive after the dialog lets go of it, so it can still raise events further down.
  FakeCommandControl& first = rig.control();
  Steps duringClose;
  rig.Activate([&](FakeDialogWindow& w) {
    duringClose =
        LoggedDuring(rig.log, {"app.DialogDismissed", "control.", "walker.", "window."}, [&] { w.RequestClose(); });
  });
  // The window object, whose modal show is still on the stack, goes only
  // once Activate has returned.
  EXPECT_EQ(duringClose, (Steps{"app.DialogDismissed=True", "control.Finished=True", "control.released",
                                "walker.released", "window.destroyed"}));
  // The deletion is missing from the list above, whose "window." prefix would have caught it, and
  // so must have come after the close returned.
  EXPECT_TRUE(rig.log.Has("window.deleted"));

  // What the old control raises now reaches nothing: the application stays.
  first.RaiseTerminate();
  first.RaiseActivate();
  EXPECT_EQ(rig.form().Application(), rig.app);
  EXPECT_EQ(rig.dialogs.windows.size(), 1u);
  // The Activate raised by the old control has not led to a second show.
  EXPECT_EQ(rig.log.Count("window.ShowModal"), 1u);
  EXPECT_TRUE(rig.reports().empty());
}

// With no modal show on the stack nothing is still using the window object, so here its deletion
// belongs to the close itself instead of being put off.
TEST(DialogLifecycle, ACloseWhileNoCallIsUnderWayLeavesNothingBehindWhenItReturns) {
  DialogRig rig;
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
  // Between activations, hidden: the close arrives straight from the loop.
  EXPECT_EQ(LoggedDuring(rig.log, {"control.released", "walker.", "window."}, [&] { rig.window().RequestClose(); }),
            (Steps{"control.released", "walker.released", "window.destroyed", "window.deleted"}));
  EXPECT_EQ(rig.form().state(), dialog::FFileNew::State::Closed);
}

TEST(DialogLifecycle, ACloseFromInsideAWalkEndsTheActivationAndTheWalkerGoesWhenItsWalkReturns) {
  DialogRig rig;
  rig.AddTemplate(kRigFolder, L"b.kdr");
  rig.Start();
  // Runs before each scripted item is reported. The close thus comes in the middle of the file
  // walk, when a.kdr has been added and b.kdr has not.
  rig.host.beforeItem = [&](const ScriptedWalker::Item& item) {
    if (item.fileName == L"b.kdr") rig.window().RequestClose();
  };
  rig.control().RaiseActivate();
  // The window is destroyed at once, but the walker is on the stack and can be released only when
  // its walk returns. There is no window.ShowModal in the list: the activation notices the close
  // and shows nothing.
  EXPECT_EQ(rig.log.Only({"Walk(", "walker.", "window."}),
            (Steps{"window.created", "Walk(2,*.,C:\\Templates)", "Walk(0,*.*,C:\\Templates)", "window.destroyed",
                   "walker.released", "window.deleted"}));
  EXPECT_TRUE(rig.reports().empty());
}

// Whatever the host does during a dismissal, the dialog goes, and the host
// is told once however many presses were queued behind the first.
TEST(DialogLifecycle, AFailingHostDuringADismissalStillHidesTheDialogAndIsToldOnce) {
  struct Case {
    const char* name;
    ApplicationMember failing;  // the application's member that fails
    std::function<void(FakeDialogWindow&)> press;
    std::vector<std::wstring> reports;
    std::size_t documents;
  };
  const auto twice = [](std::function<void(FakeDialogWindow&)> press) {
    // The action is copied into the returned function, since the parameter is gone by the time the
    // presses are made.
    return [press](FakeDialogWindow& w) {
      press(w);
      press(w);
    };
  };
  // OK with a failing host window gives two reports because it hides the dialog twice, and each
  // hide reads that window. Cancel hides once. In both OK cases the document was added before the
  // trouble began, hence the count of 1.
  const Case cases[] = {
      {"hwnd on Cancel",
       ApplicationMember::Hwnd,
       twice([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); }),
       {L"kdrFileNew.FFileNew HideTheForm"},
       0},
      {"hwnd on OK",
       ApplicationMember::Hwnd,
       twice([](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); }),
       {L"kdrFileNew.FFileNew HideTheForm", L"kdrFileNew.FFileNew HideTheForm"},
       1},
      {"DialogDismissed on Cancel",
       ApplicationMember::DialogDismissed,
       twice([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); }),
       {L"kdrFileNew.FFileNew cmdCancel_Click"},
       0},
      {"DialogDismissed on OK",
       ApplicationMember::DialogDismissed,
       twice([](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); }),
       {L"kdrFileNew.FFileNew cmdOK_Click"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogRig rig;
    rig.Start();
    // Set after the start, so only the activation meets the failure.
    rig.app->failing.insert(c.failing);
    rig.log.entries.clear();
    rig.Activate([&](FakeDialogWindow& w) {
      c.press(w);
      w.events->Click(Control::cmdHelp);  // queued behind: nothing more is asked
      w.events->Click(Control::cmdSetAsDefault);
      w.PressKey(27);
    });
    EXPECT_EQ(rig.reports(), c.reports);
    EXPECT_FALSE(rig.window().shown);
    EXPECT_EQ(rig.app->documents->added.size(), c.documents);
    // The fake logs the call even when it then fails, so this counts attempts: the second press
    // must not try again after the first attempt failed.
    EXPECT_EQ(rig.log.Count("app.DialogDismissed=True"), 1u);
    // At most one and not exactly one: these cases do not settle whether the command is finished
    // after a failure, only that it is never finished twice.
    EXPECT_LE(rig.log.Count("control.Finished=True"), 1u);
    EXPECT_EQ(rig.log.Only({"desktop.HtmlHelp", "files.CopyFile"}), Steps{});
  }
}

// An OK refused before it asks the host anything ends nothing: the next
// press still acts.
TEST(DialogLifecycle, AnOkRefusedOnAnUnresolvedShortcutLeavesTheActivationToTheNextPress) {
  DialogRig rig;
  rig.AddTemplate(kRigFolder, L"Gone.kdr.lnk");
  rig.Start();
  rig.Activate([&](FakeDialogWindow& w) {
    auto& nodes = rig.form().Browser()->TreeNodes();
    for (browser::Node& node : nodes) {
      if (node.Text() == L"Gone.kdr") w.events->TreeView1_NodeClick(node);
    }
    w.events->Click(Control::cmdOK);
    // The refusal comes before OK hides anything. This differs from a document that cannot be
    // added, where the dialog is hidden by then.
    EXPECT_TRUE(w.shown);
    w.events->TreeView1_NodeClick(*nodes.Find(L"C:\\Templates\\a.kdr"));
    w.events->Click(Control::cmdOK);
  });
  EXPECT_EQ(rig.app->documents->added, std::vector<std::wstring>{L"C:\\Templates\\a.kdr"});
  EXPECT_FALSE(rig.window().shown);
  // The first report comes from the fill, which tried to resolve the shortcut when the walker
  // found it; the second comes from the refused OK. The OK that worked adds none.
  EXPECT_EQ(rig.reports(),
            (std::vector<std::wstring>{L"kdrFileNew.FFileNew ResolveLink", L"kdrFileNew.FFileNew cmdOK_Click"}));
}

// An Activate that arrives while an activation is under way, from wherever
// the host raises it, shows nothing, fills nothing and leaves the one under
// way as it was.
TEST(DialogLifecycle, AnActivateWhileOneIsUnderWayIsRefusedFromEveryCallOfIt) {
  struct Case {
    const char* name;
    // Empty for the modal loop, where the event is raised directly from the user's steps and no
    // host member needs a hook.
    std::function<void(DialogRig&, std::function<void()>)> arrange;
  };
  const Case cases[] = {
      {"the modal loop", nullptr},
      {"Documents.Add", [](DialogRig& rig, std::function<void()> raise) { rig.app->documents->inside[DocumentsMember::Add] = raise; }},
      {"FollowUp", [](DialogRig& rig, std::function<void()> raise) { rig.app->followUp->inside[FollowUpMember::FollowUp] = raise; }},
      {"DialogDismissed",
       [](DialogRig& rig, std::function<void()> raise) { rig.app->inside[ApplicationMember::DialogDismissed] = raise; }},
      {"Finished", [](DialogRig& rig, std::function<void()> raise) { rig.control().inside[ControlMember::Finished] = raise; }},
      {"a walk's report",
       [](DialogRig& rig, std::function<void()> raise) {
         rig.host.beforeItem = [raise](const ScriptedWalker::Item&) { raise(); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogRig rig;
    rig.Start();
    int raised = 0;
    const auto raise = [&] {
      // Each arrival is counted but only the first raises the event, so a hook reached again from
      // within a nested activation could not go round in circles.
      if (raised++ == 0) rig.control().RaiseActivate();
    };
    if (c.arrange) c.arrange(rig, raise);
    rig.log.entries.clear();
    rig.Activate([&](FakeDialogWindow& w) {
      if (!c.arrange) raise();
      w.events->Click(Control::cmdOK);
    });
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(rig.window().modalShows, 1);
    // One walk for files means the refused Activate did not begin a fill of its own, which would
    // have cleared the tree under the activation in progress.
    EXPECT_EQ(rig.log.Count("Walk(0,*.*,C:\\Templates)"), 1u);
    EXPECT_EQ(rig.app->documents->added, std::vector<std::wstring>{L"C:\\Templates\\a.kdr"});
    // Finishing once shows that the refused event neither ended the running activation early nor
    // finished a second time for itself.
    EXPECT_EQ(rig.log.Count("control.Finished=True"), 1u);
    EXPECT_TRUE(rig.reports().empty());
  }
}

TEST(DialogLifecycle, ATerminateWhileTheDialogIsUpEndsItAsTheUsersCloseDoesAndItIsBuiltAfresh) {
  DialogRig rig;
  rig.Start();
  Steps duringTerminate;
  rig.Activate([&](FakeDialogWindow&) {
    duringTerminate = LoggedDuring(rig.log, {"app.DialogDismissed", "control.", "walker.", "window."},
                                   [&] { rig.control().RaiseTerminate(); });
  });
  // Control, walker and window go in the same order as when the user closes the dialog, but
  // neither flag is set. The window object is again not yet deleted, as its modal show is still on
  // the stack.
  EXPECT_EQ(duringTerminate, (Steps{"control.released", "walker.released", "window.destroyed"}));
  EXPECT_EQ(rig.form().state(), dialog::FFileNew::State::Closed);
  EXPECT_EQ(rig.form().Application(), nullptr);
  EXPECT_TRUE(rig.reports().empty());

  rig.fileNew->Command_Initialize(rig.command);
  // Terminate has dropped the application, so Initialize must be raised on the new control to take
  // it again. Without this, the Activate below would fail at its first access to the host.
  rig.control().RaiseInitialize();
  rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
  EXPECT_EQ(rig.dialogs.windows.size(), 2u);
  EXPECT_EQ(rig.window().modalShows, 1);
  EXPECT_TRUE(rig.app->dialogDismissed);
  EXPECT_TRUE(rig.reports().empty());
}

// The handlers are called directly on the dialog with no activation under way, so nothing but the
// failing step of each can lead to a report.
TEST(DialogLifecycle, EachHandlerReportsUnderItsOwnLocation) {
  struct Case {
    const wchar_t* location;
    std::function<void(DialogRig&)> run;
  };
  const std::vector<Case> cases = {
      {L"kdrFileNew.FFileNew cmdCancel_Click",
       [](DialogRig& rig) {
         rig.app->failing.insert(ApplicationMember::DialogDismissed);
         rig.form().cmdCancel_Click();
       }},
      {L"kdrFileNew.FFileNew Form_KeyDown",
       [](DialogRig& rig) {
         rig.control().failing.insert(ControlMember::Finished);
         std::int16_t key = 27;
         rig.form().Form_KeyDown(key, 0);
       }},
      {L"kdrFileNew.FFileNew Form_QueryUnload",
       [](DialogRig& rig) {
         // The report names Form_QueryUnload although the method called is Form_CloseRequested;
         // the location texts are fixed and need not match the method names.
         rig.app->failing.insert(ApplicationMember::DialogDismissed);
         rig.form().Form_CloseRequested();
       }},
      {L"kdrFileNew.FFileNew cmdOK_Click", [](DialogRig& rig) { rig.form().cmdOK_Click(); }},  // no current node
      {L"kdrFileNew.FFileNew cmdSetAsDefault_Click", [](DialogRig& rig) { rig.form().cmdSetAsDefault_Click(); }},
      {L"kdrFileNew.FFileNew cmdHelp_Click",
       [](DialogRig& rig) {
         rig.app->failing.insert(ApplicationMember::ApplicationKeyName);
         rig.form().cmdHelp_Click();
       }},
      {L"kdrFileNew.FFileNew GetLastTemplateUsed",
       [](DialogRig& rig) {
         // Set after the start, as in the other cases, because Initialize also reads the key name
         // and would add a report of its own. The caller sees a failed read as an empty path.
         rig.app->failing.insert(ApplicationMember::ApplicationKeyName);
         EXPECT_EQ(rig.form().GetLastTemplateUsed(), L"");
       }},
      {L"kdrFileNew.FFileNew SetLastTempateUsed",
       [](DialogRig& rig) {
         rig.app->failing.insert(ApplicationMember::ApplicationKeyName);
         rig.form().SetLastTempateUsed(L"C:\\x.kdr");
       }},
  };
  for (const auto& c : cases) {
    DialogRig rig;
    rig.Start();
    c.run(rig);
    // A list of exactly one entry: the failure is reported where it is caught and not a second
    // time by a caller further out.
    EXPECT_EQ(rig.reports(), std::vector<std::wstring>{c.location}) << ToUtf8(c.location);
    EXPECT_EQ(rig.registry.OpenHandles(), 0u);
  }
}

}  // namespace
}  // namespace kdr::test
