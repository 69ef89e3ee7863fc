// OK, Set as Default, Help, the root of a branch and the last template used.
#include <gtest/gtest.h>

#include "fakes/DialogRig.h"

namespace kdr::test {
namespace {

using Steps = std::vector<std::string>;
// The value belongs to the user and to one application: Test.Application is what the rig's
// application reports as its key name, and a different name leads to a different key.
const std::wstring kLastKey = L"Software\\Vorlane\\Applications\\Test.Application\\LastTemplateUsed";

// No node is clicked before OK. The fill has already made the first template, a.kdr, current, and
// OK takes the current node.
TEST(DialogActions, OkMakesTheDocumentThenRemembersItThenEndsTheCommand) {
  DialogRig rig;
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); });

  EXPECT_EQ(rig.app->documents->added, std::vector<std::wstring>{L"C:\\Templates\\a.kdr"});
  // The template is remembered before the host hears the dialog was dismissed
  // and the command finished.
  EXPECT_EQ(
      rig.log.Only({"documents.", "followup.", "registry.Set", "app.DialogDismissed", "control.Finished"}),
      (Steps{"documents.Add(C:\\Templates\\a.kdr)", "followup.FollowUp",
             "registry.Set(software\\vorlane\\applications\\test.application\\lasttemplateused=C:\\Templates\\a.kdr)",
             "app.DialogDismissed=True", "control.Finished=True"}));
  EXPECT_EQ(rig.LastTemplateStored(), L"C:\\Templates\\a.kdr");
  const auto stored = rig.registry.Get(settings::RegRoot::CurrentUser, kLastKey, L"");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, settings::kRegSz);
  EXPECT_TRUE(rig.reports().empty());
  // Keys are also opened to read during the start and the activation; each of those handles must
  // be closed again, like the one used for the write.
  EXPECT_EQ(rig.registry.OpenHandles(), 0u);
}

// OK hides the dialog before it asks the host for the document. When that fails, the remaining
// steps are skipped as a whole: no follow-up, no remembered template, no dismissal and no finish.
TEST(DialogActions, OkWhenAddFailsLeavesTheDialogHiddenAndTheCommandRunning) {
  DialogRig rig;
  rig.app->documents->failing.insert(DocumentsMember::Add);
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdOK); });

  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.FFileNew cmdOK_Click"});
  ASSERT_EQ(rig.host.reporter->calls.size(), 1u);
  EXPECT_EQ(rig.host.reporter->calls[0].number, kHostFailure);
  EXPECT_EQ(rig.host.reporter->calls[0].helpFile, L"host.chm");
  EXPECT_EQ(rig.host.reporter->calls[0].helpContext, 77);
  EXPECT_FALSE(rig.window().shown);
  EXPECT_FALSE(rig.log.Has("followup.FollowUp"));
  EXPECT_EQ(rig.LastTemplateStored(), L"<none>");
  EXPECT_FALSE(rig.app->dialogDismissed);
  EXPECT_FALSE(rig.control().finished);
}

// OK pressed by code over an empty tree: there is no template, so nothing
// is asked of the host's documents (not even an empty path).
TEST(DialogActions, OkWithoutACurrentTemplateAddsNoDocument) {
  DialogRig rig;
  // With no scripted items the walks report nothing, so no template is there to become the current
  // node.
  rig.host.walkScript.clear();
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) {
    w.events->Click(Control::cmdOK);
    // The OK above was refused and left the dialog up, so Cancel is what ends this activation.
    w.events->Click(Control::cmdCancel);
  });
  EXPECT_EQ(rig.form().Browser()->CurrentNode(), nullptr);
  EXPECT_TRUE(rig.app->documents->added.empty());
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.FFileNew cmdOK_Click"});
}

TEST(DialogActions, DoubleClickRunsOkOnlyWhileOkIsEnabled) {
  DialogRig rig;
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) {
    // The handler asks the window whether OK is enabled at each double click. Of the two below
    // only the second may go through, which gives the single document counted at the end.
    w.enabled[Control::cmdOK] = false;
    w.events->TreeView1_DblClick();
    w.enabled[Control::cmdOK] = true;
    w.events->TreeView1_DblClick();
  });
  EXPECT_EQ(rig.app->documents->added.size(), 1u);
}

TEST(DialogActions, TheLastTemplateIsSelectedOnTheNextActivationAndByTheNextCommandObject) {
  DialogRig rig;
  rig.AddTemplate(kRigFolder, L"b.kdr");
  rig.Start();
  EXPECT_FALSE(rig.registry.HasKey(settings::RegRoot::CurrentUser, kLastKey));  // a read creates nothing
  rig.Activate([&](FakeDialogWindow& w) {
    // The click is needed because a.kdr is current after the fill; OK without it would remember
    // the template that is the default anyway.
    w.events->TreeView1_NodeClick(*rig.form().Browser()->TreeNodes().Find(L"C:\\Templates\\b.kdr"));
    w.events->Click(Control::cmdOK);
  });
  EXPECT_EQ(rig.LastTemplateStored(), L"C:\\Templates\\b.kdr");

  rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
  ASSERT_NE(rig.current(), nullptr);
  EXPECT_EQ(rig.current()->Key(), L"C:\\Templates\\b.kdr");
  // Current node and highlight are set separately, and both must be the same node; otherwise the
  // user would see one template marked while OK took another.
  EXPECT_EQ(rig.window().dropHighlight, rig.current());

  // A new command object of the same application reads the same value.
  rig.fileNew.reset();
  // The new object shares nothing with the old dialog but the rig's registry, so the selection
  // below must have come from the stored value.
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) { w.events->Click(Control::cmdCancel); });
  ASSERT_NE(rig.current(), nullptr);
  EXPECT_EQ(rig.current()->Key(), L"C:\\Templates\\b.kdr");
}

// Writing has no length limit, but reading does: 254 characters come back and 255 do not. A value
// that is too long reads as no template at all, not as a cut-off path, and without a report.
TEST(DialogActions, LastTemplateRoundTripsUpTo254Characters) {
  struct Case {
    std::size_t length;
    bool readBack;
  };
  for (const auto& c : {Case{1, true}, Case{254, true}, Case{255, false}, Case{400, false}}) {
    DialogRig rig;
    rig.Start();
    // One character less than the length, as the line below adds the last. For length 1 this is an
    // empty string followed by that single character.
    std::wstring path(c.length - 1, L'x');
    path += L'\u65e5';  // text outside any single-byte code page stays whole
    rig.form().SetLastTempateUsed(path);
    EXPECT_EQ(rig.LastTemplateStored(), path) << "stored whole at " << c.length;
    EXPECT_EQ(rig.form().GetLastTemplateUsed(), c.readBack ? path : L"") << c.length;
    EXPECT_TRUE(rig.reports().empty());
  }
}

TEST(DialogActions, TheLastTemplatesKeyIsCreatedWithAllAccessAndOpenedWithReadAccessOnly) {
  struct Case {
    const char* what;
    std::function<void(dialog::FFileNew&)> run;
    const char* op;
    std::uint32_t access;
  };
  const Case cases[] = {
      {"the write", [](dialog::FFileNew& form) { form.SetLastTempateUsed(L"C:\\x.kdr"); }, "create", 0xF003Fu},
      {"the read", [](dialog::FFileNew& form) { form.GetLastTemplateUsed(); }, "open", 0x20009u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRig rig;
    rig.Start();
    rig.form().SetLastTempateUsed(L"C:\\before.kdr");  // the key is there for the read
    // Forgets the calls of the preparing write, which used the same key and would be counted with
    // those of the case.
    rig.registry.calls.clear();
    c.run(rig.form());
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    for (const auto& call : rig.registry.calls) {
      // Keeps only calls on the key of the last template; what the operation opens elsewhere is
      // not the subject here.
      if (call.path == kLastKey) keys.emplace_back(call.op, call.access);
    }
    // Exactly one call for each operation: the write goes straight to creating the key without
    // trying to open it first, and the read never creates it.
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::uint32_t>>{{c.op, c.access}}));
  }
}

// The key name changes without a new Initialize, so it must be asked for at each read and write. A
// name kept from the start would let the second path overwrite the first.
TEST(DialogActions, TwoApplicationsKeepTheirOwnLastTemplate) {
  DialogRig rig;
  rig.Start();
  rig.form().SetLastTempateUsed(L"C:\\one.kdr");
  rig.app->keyName = L"Other.Application";
  rig.form().SetLastTempateUsed(L"C:\\two.kdr");
  EXPECT_EQ(rig.form().GetLastTemplateUsed(), L"C:\\two.kdr");
  rig.app->keyName = L"Test.Application";
  EXPECT_EQ(rig.form().GetLastTemplateUsed(), L"C:\\one.kdr");
}

TEST(DialogActions, LastTemplateWriteFailuresAreSilent) {
  DialogRig rig;
  rig.Start();
  rig.registry.createResult = 5;  // access denied
  rig.form().SetLastTempateUsed(L"C:\\x.kdr");
  // Creating has to work again so that the second write gets as far as setting the value. In that
  // case a key is open when the failure comes, and it must still be closed.
  rig.registry.createResult = settings::kErrorSuccess;
  rig.registry.setResult = 5;
  rig.form().SetLastTempateUsed(L"C:\\y.kdr");
  EXPECT_TRUE(rig.reports().empty());
  EXPECT_EQ(rig.form().GetLastTemplateUsed(), L"");
  EXPECT_EQ(rig.registry.OpenHandles(), 0u);
}

// Templates at several depths under one root: C:\Templates\L1\L2\deep.kdr.
struct BranchRig : DialogRig {
  // Adds the folders from the top down. The tree itself is filled only by an activation, not by
  // this start.
  BranchRig() {
    AddSubfolder(kRigFolder, L"L1");
    AddSubfolder(L"C:\\Templates\\L1", L"L2");
    AddTemplate(L"C:\\Templates\\L1\\L2", L"deep.kdr");
    Start();
  }
  // Dereferences the result of the search without a check, so it may be used only after an
  // activation has filled the tree and only with a key that is in it.
  browser::Node& node(const std::wstring& key) { return *form().Browser()->TreeNodes().Find(key); }
};

TEST(DialogActions, SetAsDefaultCopiesToTheTopOfTheBranch) {
  // One template three levels below the root and one directly in it. From deep.kdr the way up goes
  // through L2 and L1 to C:\Templates, so both copies must get the same target.
  for (const auto* key : {L"C:\\Templates\\L1\\L2\\deep.kdr", L"C:\\Templates\\a.kdr"}) {
    BranchRig rig;
    rig.Activate([&](FakeDialogWindow& w) {
      w.events->TreeView1_NodeClick(rig.node(key));
      w.events->Click(Control::cmdSetAsDefault);
    });
    ASSERT_EQ(rig.files.copies.size(), 1u);
    EXPECT_EQ(rig.files.copies[0].first, key);
    EXPECT_EQ(rig.files.copies[0].second, L"C:\\Templates\\normal.kdr");
    EXPECT_TRUE(rig.window().shown);  // the dialog stays open
    EXPECT_EQ(rig.current()->Key(), key);
  }
}

TEST(DialogActions, SetAsDefaultFailureIsReportedAndTheDialogStaysUsable) {
  BranchRig rig;
  rig.files.failing.insert(FileSystemMember::CopyFile);
  rig.Activate([&](FakeDialogWindow& w) {
    w.events->Click(Control::cmdSetAsDefault);
    // OK after the failed copy shows that the activation is still open to further presses: the
    // document counted below comes from this click.
    w.events->Click(Control::cmdOK);
  });
  EXPECT_EQ(rig.reports(), std::vector<std::wstring>{L"kdrFileNew.FFileNew cmdSetAsDefault_Click"});
  EXPECT_EQ(rig.app->documents->added.size(), 1u);
}

// A template shortcut that did not resolve has an empty key: OK and Set as
// Default report it as they report no current node, and hand the host
// nothing, the dialog still shown.
TEST(DialogActions, OkAndSetAsDefaultOnAnUnresolvedShortcutReportAndCallNothingOfTheHost) {
  DialogRig rig;
  rig.AddTemplate(kRigFolder, L"Gone.kdr.lnk");
  rig.Start();
  bool shown = false;
  rig.Activate([&](FakeDialogWindow& w) {
    browser::Node* unresolved = nullptr;
    for (browser::Node& node : rig.form().Browser()->TreeNodes()) {
      // Searched by its text because its key is empty and cannot be looked up. The text has lost
      // the .lnk ending of the file name.
      if (node.Text() == L"Gone.kdr") unresolved = &node;
    }
    // Inside a lambda this leaves only the lambda, not the test. The flag declared outside then
    // stays false and the check on it fails as well.
    ASSERT_NE(unresolved, nullptr);
    w.events->TreeView1_NodeClick(*unresolved);
    // The fill has logged its own host calls and reported the shortcut it could not resolve. Both
    // lists are emptied so that only the two presses are judged.
    rig.log.entries.clear();
    rig.host.reporter->calls.clear();
    w.events->Click(Control::cmdOK);
    w.events->Click(Control::cmdSetAsDefault);
    // Taken here because the state of the window after the modal show has ended would say nothing
    // about the two refusals.
    shown = w.shown;
  });
  EXPECT_EQ(rig.reports(), (std::vector<std::wstring>{L"kdrFileNew.FFileNew cmdOK_Click",
                                                      L"kdrFileNew.FFileNew cmdSetAsDefault_Click"}));
  for (const auto& call : rig.host.reporter->calls) EXPECT_EQ(call.number, err::kObjectNotSet);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(rig.app->documents->added.empty());
  EXPECT_TRUE(rig.files.copies.empty());
  EXPECT_EQ(rig.log.Only({"app.", "documents.", "desktop.SetWindowPos", "window.Hide", "control.", "files."}), Steps{});
}

TEST(DialogActions, GetRootNodeWalksUpAnyTreeSize) {
  BranchRig rig;
  rig.Activate({});
  auto& deep = rig.node(L"C:\\Templates\\L1\\L2\\deep.kdr");
  EXPECT_EQ(rig.form().GetRootNode(deep).Key(), kRigFolder);
  auto& root = rig.node(kRigFolder);
  // Compared by address: a node without a parent is its own root, and the node itself is returned,
  // not a copy.
  EXPECT_EQ(&rig.form().GetRootNode(root), &root);

  // Far past a 16-bit index.
  auto& nodes = rig.form().Browser()->TreeNodes();
  // This reference is used again after some 40000 additions, so adding nodes must not move those
  // already in the tree.
  auto& big = nodes.Add(L"E:\\Big", L"Big", 1);
  for (int i = 0; i < 40000; ++i)
    nodes.Add(L"E:\\Big", browser::Relationship::Child, L"E:\\Big\\" + std::to_wstring(i), L"t.kdr", 3);
  auto& sub = nodes.Add(L"E:\\Big\\39999", browser::Relationship::Child, L"E:\\Big\\39999\\x", L"x.kdr", 3);
  // The 40000 siblings and their root come before this node, which puts its index beyond 32767,
  // the largest signed 16-bit value. Its way up is short: x, then 39999, then E:\Big.
  EXPECT_GT(sub.Index(), 40000u);
  EXPECT_EQ(&rig.form().GetRootNode(sub), &big);
}

// Having no help value is not treated as an error: the help call is still made, with an empty file
// name, and nothing is reported.
TEST(DialogActions, HelpWithoutAHelpValueIsCalledWithNoFile) {
  DialogRig rig;
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) {
    w.events->Click(Control::cmdHelp);
    w.events->Click(Control::cmdCancel);
  });
  ASSERT_EQ(rig.desktop.helpCalls.size(), 1u);
  EXPECT_EQ(rig.desktop.helpCalls[0].file, L"");
  EXPECT_TRUE(rig.reports().empty());
}

TEST(DialogActions, HelpOpensTheTopicWithTheDialogAsOwnerEveryTime) {
  DialogRig rig;
  // The stored path has no extension, and the file handed to the help call is expected with .chm
  // added. A path that already ends in .chm stays as it is, as the component tests show.
  rig.registry.SetString(settings::RegRoot::LocalMachine,
                         L"Software\\Vorlane\\Applications\\Test.Application\\Help\\HelpFile", L"", L"C:\\Help\\host");
  rig.Start();
  rig.Activate([](FakeDialogWindow& w) {
    w.events->Click(Control::cmdHelp);
    // A second press makes a second call: nothing remembers that help was already opened, and help
    // does not end the activation.
    w.events->Click(Control::cmdHelp);
    w.events->Click(Control::cmdCancel);
  });
  ASSERT_EQ(rig.desktop.helpCalls.size(), 2u);
  for (const auto& call : rig.desktop.helpCalls) {
    // The same handle appears in the log of the window reordering as decimal 28784, the dialog's
    // side of that call.
    EXPECT_EQ(call.owner, 0x7070u);
    EXPECT_EQ(call.file, L"C:\\Help\\host.chm");
    EXPECT_EQ(call.command, 15u);
    EXPECT_EQ(call.data, 74696u);
  }
}

}  // namespace
}  // namespace kdr::test
