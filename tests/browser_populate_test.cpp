// Filling the template tree from scripted walker reports: the seven rows of
// the item handler, folder shortcuts with their nested walks, and what the
// filling procedures report.
#include <gtest/gtest.h>

#include "fakes/TemplateBrowserRig.h"

namespace kdr::test {
namespace {

using Item = ScriptedWalker::Item;

// Each of these procedures reports its own failures under its own location, so the location tells
// a test which of them caught the failure.
const std::wstring kPopulate = L"kdrFileNew.FFileNew PopulateTreeView";
const std::wstring kWithLink = L"kdrFileNew.FFileNew PopulateTreeViewWithLink";
const std::wstring kResolve = L"kdrFileNew.FFileNew ResolveLink";

// A line of the tree reads: index, index of the parent (0 for a root), key, text, image. The image
// is 1 for a closed folder, 2 for an opened one and 3 for a template.
TEST(BrowserPopulate, RootThenOnePairOfWalks) {
  TemplateBrowserRig rig;
  auto& browser = rig.Make();
  browser.PopulateTreeView(L"D:\\T", L"Templates");
  EXPECT_EQ(rig.tree(), std::vector<std::string>{"1 0 D:\\T | Templates | 1"});
  EXPECT_FALSE(rig.nodes().Item(1).Expanded());
  // The walk for folders (mode 2) comes before the walk for files (mode 0), because a file's node
  // hangs below the node of its folder, which must exist by then.
  EXPECT_EQ(rig.log.Only({"WalkLimit", "Walk", "Recursive"}),
            (std::vector<std::string>{"WalkLimit=100", "Walk(2,*.,D:\\T)", "Walk(0,*.*,D:\\T)"}));
  EXPECT_TRUE(rig.sink.reports.empty());
}

// The handler is called directly with one report, after a fill whose walks report nothing. The
// tree therefore holds the root and at most the one node that the row describes.
TEST(BrowserPopulate, EachReportBecomesTheNodeOfItsRow) {
  struct Case {
    const char* what;
    const wchar_t* folderName;
    const wchar_t* fileName;
    const wchar_t* appExtension;
    const char* node;  // the node added under D:\T, "" for none
    std::vector<std::wstring> reports;
  };
  // An extension is matched against the last three characters of the name, without regard to case
  // and without asking for a dot: "notkdr" counts as a template, while a host extension of ".txt",
  // "html" or "tx" can match nothing. A template shortcut takes its target's path as key and its
  // own name less four characters as text, so Report.kdr.lnk shows as Report.kdr and both ".lnk"
  // and "lnk" show as an empty text. If the target can't be found, the node is still added, with
  // an empty key.
  const Case cases[] = {
      {"folder", L"Sub", L"", L"", "2 1 D:\\T\\Sub | Sub | 1", {}},
      {"folder with a dot", L"v1.2", L"", L"", "2 1 D:\\T\\v1.2 | v1.2 | 1", {}},
      {"folder name wins over file name", L"Sub", L"a.kdr", L"", "2 1 D:\\T\\Sub | Sub | 1", {}},
      {"unresolved folder shortcut", L"Gone.lnk", L"", L"", "", {}},
      {"nothing reported", L"", L"", L"", "", {}},
      {"template", L"", L"a.kdr", L"", "2 1 D:\\T\\a.kdr | a.kdr | 3", {}},
      {"template in capitals", L"", L"B.KDR", L"", "2 1 D:\\T\\B.KDR | B.KDR | 3", {}},
      {"three letters without a dot", L"", L"notkdr", L"", "2 1 D:\\T\\notkdr | notkdr | 3", {}},
      {"name of three letters", L"", L"kdr", L"", "2 1 D:\\T\\kdr | kdr | 3", {}},
      {"other file", L"", L"c.txt", L"", "", {}},
      {"host extension", L"", L"c.txt", L"txt", "2 1 D:\\T\\c.txt | c.txt | 3", {}},
      {"host extension in capitals", L"", L"c.txt", L"TXT", "2 1 D:\\T\\c.txt | c.txt | 3", {}},
      {"extension with a dot", L"", L"c.txt", L".txt", "", {}},
      {"extension of four letters", L"", L"c.html", L"html", "", {}},
      {"extension of two letters", L"", L"c.tx", L"tx", "", {}},
      {"template shortcut", L"", L"Report.kdr.lnk", L"", "2 1 D:\\Else\\Report.kdr | Report.kdr | 3", {}},
      {"template shortcut in capitals", L"", L"R.LNK", L"", "2 1 D:\\Else\\R.kdr | R | 3", {}},
      {"unreadable shortcut keeps an empty key", L"", L"Broken.lnk", L"", "2 1  | Broken | 3", {kResolve}},
      {"missing shortcut keeps an empty key", L"", L"Gone.lnk", L"", "2 1  | Gone | 3", {}},
      {"shortcut name of four letters", L"", L".lnk", L"", "2 1 D:\\Else\\dot |  | 3", {}},
      {"shortcut name of three letters", L"", L"lnk", L"", "2 1 D:\\Else\\bare |  | 3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemplateBrowserRig rig;
    rig.appExtension = c.appExtension;
    rig.fakeShells.links = {{L"D:\\T\\Report.kdr.lnk", L"D:\\Else\\Report.kdr"},
                            {L"D:\\T\\R.LNK", L"D:\\Else\\R.kdr"},
                            {L"D:\\T\\.lnk", L"D:\\Else\\dot"},
                            {L"D:\\T\\lnk", L"D:\\Else\\bare"}};
    rig.fakeShells.plainFiles = {L"D:\\T\\Broken.lnk"};
    auto& browser = rig.Make();
    browser.PopulateTreeView(L"D:\\T", L"T");
    browser.DirWalk1_ItemFound(L"D:\\T", c.folderName, c.fileName);
    auto expected = std::vector<std::string>{"1 0 D:\\T | T | 1"};
    // An empty node means that the report must leave the root alone in the tree.
    if (*c.node) expected.push_back(c.node);
    EXPECT_EQ(rig.tree(), expected);
    EXPECT_EQ(rig.sink.Locations(), c.reports);
  }
}

// The handler runs inside the outer walk. On Shared.lnk it adds node 2 and at once makes both
// walks of E:\Shared, which add nodes 3 to 5; only then does the outer walk report Zed as node 6.
// The file walk of D:\T comes last and gives node 7. The indexes thus show the nesting, since
// nodes are numbered in the order they are added.
TEST(BrowserPopulate, AFolderShortcutIsFilledFromItsTargetInsideTheOuterWalk) {
  TemplateBrowserRig rig;
  rig.fakeShells.links = {{L"D:\\T\\Shared.lnk", L"E:\\Shared"}};
  // The script is keyed by mode and folder. Any pair without an entry is a walk that reports
  // nothing.
  rig.host.script[{2, L"D:\\T"}] = {{L"D:\\T", L"Shared.lnk", L""}, {L"D:\\T", L"Zed", L""}};
  rig.host.script[{0, L"D:\\T"}] = {{L"D:\\T", L"", L"a.kdr"}};
  rig.host.script[{2, L"E:\\Shared"}] = {{L"E:\\Shared", L"Deep", L""}};
  rig.host.script[{0, L"E:\\Shared"}] = {{L"E:\\Shared", L"", L"s.kdr"}, {L"E:\\Shared\\Deep", L"", L"d.kdr"}};
  auto& browser = rig.Make();
  browser.PopulateTreeView(L"D:\\T", L"T");

  EXPECT_EQ(rig.tree(), (std::vector<std::string>{
                            "1 0 D:\\T | T | 1",
                            "2 1 E:\\Shared | Shared | 1",
                            "3 2 E:\\Shared\\Deep | Deep | 1",
                            "4 2 E:\\Shared\\s.kdr | s.kdr | 3",
                            "5 3 E:\\Shared\\Deep\\d.kdr | d.kdr | 3",
                            "6 1 D:\\T\\Zed | Zed | 1",  // the outer walk goes on afterwards
                            "7 1 D:\\T\\a.kdr | a.kdr | 3",
                        }));
  EXPECT_FALSE(rig.nodes().Item(2).Expanded());
  // The limit is set again for the nested pair of walks, before the first of them starts.
  EXPECT_EQ(rig.log.Only({"WalkLimit", "Walk"}),
            (std::vector<std::string>{"WalkLimit=100", "Walk(2,*.,D:\\T)", "WalkLimit=100", "Walk(2,*.,E:\\Shared)",
                                      "Walk(0,*.*,E:\\Shared)", "Walk(0,*.*,D:\\T)"}));
  EXPECT_TRUE(rig.sink.reports.empty());
}

// A walker that leaves a text of its own in the folder it takes by
// reference, once its walk is done.
class RewritingWalker final : public host::DirWalker {
 public:
  RewritingWalker(TemplateBrowserRig& rig, host::WalkerEvents& sink)
      : m_Inner(rig.log, sink, rig.host.script, rig.host.failWalk) {}
  void SetRecursive(bool value) override { m_Inner.SetRecursive(value); }
  void SetWalkLimit(std::int16_t value) override { m_Inner.SetWalkLimit(value); }
  // The folder is overwritten only after the inner walk has returned, so the reports of that walk
  // still carry the right folder and only a later use of the same string would go wrong.
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    m_Inner.Walk(mode, pattern, folder);
    folder = L"Z:\\Left by the walker";
  }

 private:
  ScriptedWalker m_Inner;
};

// If one string served both walks of a pair, the file walk would be asked for the text left by the
// folder walk, and a.kdr and s.kdr would be missing from the tree. The nested pair for E:\Shared
// runs in the middle of the outer pair, so it must not disturb the outer folder either.
TEST(BrowserPopulate, EachWalkIsAskedForTheFolderMeantWhateverTheWalkerLeftInTheLast) {
  TemplateBrowserRig rig;
  rig.fakeShells.links = {{L"D:\\T\\Shared.lnk", L"E:\\Shared"}};
  rig.host.script[{2, L"D:\\T"}] = {{L"D:\\T", L"Shared.lnk", L""}};
  rig.host.script[{0, L"D:\\T"}] = {{L"D:\\T", L"", L"a.kdr"}};
  rig.host.script[{0, L"E:\\Shared"}] = {{L"E:\\Shared", L"", L"s.kdr"}};
  // Set before Make, because the walker is created while the browser is being made.
  rig.host.makeWalker = [&rig](host::WalkerEvents& sink) { return std::make_unique<RewritingWalker>(rig, sink); };
  auto& browser = rig.Make();
  const std::wstring root = L"D:\\T";
  browser.PopulateTreeView(root, L"T");

  EXPECT_EQ(rig.log.Only({"Walk("}), (std::vector<std::string>{"Walk(2,*.,D:\\T)", "Walk(2,*.,E:\\Shared)",
                                                               "Walk(0,*.*,E:\\Shared)", "Walk(0,*.*,D:\\T)"}));
  // The caller's own string must be untouched as well: the walker may write only into a copy.
  EXPECT_EQ(root, L"D:\\T");
  EXPECT_EQ(rig.tree(),
            (std::vector<std::string>{"1 0 D:\\T | T | 1", "2 1 E:\\Shared | Shared | 1",
                                      "3 2 E:\\Shared\\s.kdr | s.kdr | 3", "4 1 D:\\T\\a.kdr | a.kdr | 3"}));
  EXPECT_TRUE(rig.sink.reports.empty());
}

TEST(BrowserPopulate, AShortcutToAFolderAlreadyInTheTreeIsReportedAndNotWalkedAgain) {
  TemplateBrowserRig rig;
  rig.fakeShells.links = {{L"D:\\T\\Shared.lnk", L"E:\\Shared"},
                          {L"D:\\T\\Again.lnk", L"e:\\shared"},  // the same folder, other case
                          {L"D:\\T\\Sub\\Up.lnk", L"D:\\T"}};    // an ancestor
  // Sub is reported before Up.lnk, so the shortcut's own folder is already in the tree and the key
  // of its target is the only thing that can fail.
  rig.host.script[{2, L"D:\\T"}] = {{L"D:\\T", L"Shared.lnk", L""},
                                    {L"D:\\T", L"Again.lnk", L""},
                                    {L"D:\\T", L"Sub", L""},
                                    {L"D:\\T\\Sub", L"Up.lnk", L""}};
  rig.host.script[{0, L"E:\\Shared"}] = {{L"E:\\Shared", L"", L"s.kdr"}};
  auto& browser = rig.Make();
  browser.PopulateTreeView(L"D:\\T", L"T");

  EXPECT_EQ(rig.tree(), (std::vector<std::string>{"1 0 D:\\T | T | 1", "2 1 E:\\Shared | Shared | 1",
                                                  "3 2 E:\\Shared\\s.kdr | s.kdr | 3", "4 1 D:\\T\\Sub | Sub | 1"}));
  ASSERT_EQ(rig.sink.Locations(), (std::vector<std::wstring>{kWithLink, kWithLink}));
  for (const auto& r : rig.sink.reports) EXPECT_EQ(r.failure.number, err::kKeyNotUnique);
  // The folder is walked under the spelling of the first shortcut only, and the root's folder walk
  // isn't repeated for the shortcut to the ancestor.
  EXPECT_EQ(rig.log.Count("Walk(0,*.*,E:\\Shared)"), 1u);
  EXPECT_EQ(rig.log.Count("Walk(0,*.*,e:\\shared)"), 0u);
  EXPECT_EQ(rig.log.Count("Walk(2,*.,D:\\T)"), 1u);
}

// The text of a folder shortcut is its name less four characters, and "lnk" has only three, so the
// cut is refused with the same failure number as DropLastChars gives. This happens before the node
// is added or a walk starts. A file shortcut named "lnk" is treated differently: it gets a node
// with an empty text.
TEST(BrowserPopulate, AFolderShortcutNamedWithThreeLettersIsReportedAndAddsNothing) {
  TemplateBrowserRig rig;
  rig.fakeShells.links = {{L"D:\\T\\lnk", L"E:\\X"}};
  auto& browser = rig.Make();
  browser.PopulateTreeView(L"D:\\T", L"T");
  browser.DirWalk1_ItemFound(L"D:\\T", L"lnk", L"");
  EXPECT_EQ(rig.tree().size(), 1u);
  ASSERT_EQ(rig.sink.Locations(), std::vector<std::wstring>{kWithLink});
  EXPECT_EQ(rig.sink.reports[0].failure.number, err::kInvalidProcedureCall);
  EXPECT_FALSE(rig.log.Has("Walk(2,*.,E:\\X)"));
}

// Inner comes first and finds no parent, so it is dropped and isn't tried again once Sub arrives.
// The second Sub is dropped as a duplicate, silently, unlike a shortcut to a folder already
// present. i.kdr then lacks its folder Inner, and only s.kdr finds one.
TEST(BrowserPopulate, AnItemBeforeItsFolderIsLeftOutSilently) {
  TemplateBrowserRig rig;
  rig.host.script[{2, L"D:\\T"}] = {{L"D:\\T\\Sub", L"Inner", L""},  // before Sub itself
                                    {L"D:\\T", L"Sub", L""},
                                    {L"D:\\T", L"Sub", L""}};               // reported twice
  rig.host.script[{0, L"D:\\T"}] = {{L"D:\\T\\Sub\\Inner", L"", L"i.kdr"},  // inside the missing folder
                                    {L"D:\\T\\Sub", L"", L"s.kdr"}};
  auto& browser = rig.Make();
  browser.PopulateTreeView(L"D:\\T", L"T");
  EXPECT_EQ(rig.tree(), (std::vector<std::string>{"1 0 D:\\T | T | 1", "2 1 D:\\T\\Sub | Sub | 1",
                                                  "3 2 D:\\T\\Sub\\s.kdr | s.kdr | 3"}));
  EXPECT_TRUE(rig.sink.reports.empty());
}

TEST(BrowserPopulate, FailuresOfTheFillingAreReportedOnceAndWhatWasAddedStays) {
  {
    SCOPED_TRACE("root already present");
    TemplateBrowserRig rig;
    auto& browser = rig.Make();
    browser.PopulateTreeView(L"D:\\T", L"T");
    // The first fill has walked already; clearing the log leaves only what the second call does,
    // which must fail on the root's key before it walks.
    rig.log.entries.clear();
    browser.PopulateTreeView(L"d:\\t", L"again");
    EXPECT_EQ(rig.sink.Locations(), std::vector<std::wstring>{kPopulate});
    EXPECT_TRUE(rig.log.Only({"Walk"}).empty());
    EXPECT_EQ(rig.tree().size(), 1u);
  }
  {
    SCOPED_TRACE("walker fails");
    TemplateBrowserRig rig;
    rig.host.failWalk = true;
    auto& browser = rig.Make();
    browser.PopulateTreeView(L"D:\\T", L"T");
    EXPECT_EQ(rig.sink.Locations(), std::vector<std::wstring>{kPopulate});
    EXPECT_EQ(rig.log.Only({"Walk("}), std::vector<std::string>{"Walk(2,*.,D:\\T)"});  // the second is skipped
    EXPECT_EQ(rig.tree().size(), 1u);
  }
  {
    SCOPED_TRACE("walker fails inside a folder shortcut");
    TemplateBrowserRig rig;
    rig.fakeShells.links = {{L"D:\\T\\S.lnk", L"E:\\S"}};
    auto& browser = rig.Make();
    browser.PopulateTreeView(L"D:\\T", L"T");
    // Set only after the root has been filled, so that the walk for the shortcut's target is the
    // one that fails. The node of the shortcut was added before that walk and stays.
    rig.host.failWalk = true;
    browser.DirWalk1_ItemFound(L"D:\\T", L"S.lnk", L"");
    EXPECT_EQ(rig.sink.Locations(), std::vector<std::wstring>{kWithLink});  // not the handler's
    EXPECT_EQ(rig.tree().back(), "2 1 E:\\S | S | 1");
  }
}

// ---- A fresh fill over an earlier one -------------------------------------------

// D:\T as the walker reports it: Sub and Old with a template each, a.kdr,
// and a folder named v.kdr.
ScriptedWalker::Script Library() {
  // The names ending in .kdr differ in kind only by the walk that reports them: v.kdr comes from
  // the folder walk and becomes a folder, a.kdr from the file walk and becomes a template.
  ScriptedWalker::Script script;
  script[{2, L"D:\\T"}] = {{L"D:\\T", L"Sub", L""}, {L"D:\\T", L"Old", L""}, {L"D:\\T", L"v.kdr", L""}};
  script[{0, L"D:\\T"}] = {{L"D:\\T\\Sub", L"", L"d.kdr"}, {L"D:\\T\\Old", L"", L"o.kdr"}, {L"D:\\T", L"", L"a.kdr"}};
  return script;
}

// Opens a folder as the user does: the flag by the tree, then the handler.
void Open(browser::TemplateBrowser& browser, const std::wstring& key) {
  // The key must be in the tree, because the result of Find is dereferenced unchecked.
  auto& node = *browser.TreeNodes().Find(key);
  node.SetExpanded(true);
  browser.TreeView1_Expand(node);
}

// Two rigs get the same script, one filled through Refill and one directly. Trees and logs must be
// equal entry by entry, so a clearing of the view on the first fill would show as an extra entry.
TEST(BrowserRefill, AFirstFillIsThePopulatingAlone) {
  TemplateBrowserRig rig;
  rig.host.script = Library();
  auto& browser = rig.Make();
  browser.Refill([&] { browser.PopulateTreeView(L"D:\\T", L"T"); });
  const auto refilled = rig.tree();
  const auto log = rig.log.entries;

  TemplateBrowserRig plain;
  plain.host.script = Library();
  plain.Make().PopulateTreeView(L"D:\\T", L"T");
  EXPECT_EQ(refilled, plain.tree());
  EXPECT_EQ(log, plain.log.entries) << "nothing cleared, nothing carried over";
  EXPECT_EQ(browser.CurrentNode(), nullptr);
}

// Refill makes all nodes anew, so what the user did can be carried over only by key: which folders
// are open, which node is current and which is highlighted. The first fill and the second differ
// in their scripts, so each kind of change is met once: a folder gone, a folder turned into a
// file, and files added.
TEST(BrowserRefill, ShowsTheFolderAsItIsNowAndKeepsWhatTheUserMadeOfIt) {
  TemplateBrowserRig rig;
  rig.host.script = Library();
  auto& browser = rig.Make();
  const auto fill = [&] { browser.PopulateTreeView(L"D:\\T", L"T"); };
  browser.Refill(fill);
  // Old and v.kdr are opened too, although neither comes back as a folder; their open state must
  // be dropped without a failure.
  for (const wchar_t* key : {L"D:\\T", L"D:\\T\\Sub", L"D:\\T\\Old", L"D:\\T\\v.kdr"}) Open(browser, key);
  browser.TreeView1_NodeClick(*rig.nodes().Find(L"D:\\T\\Sub\\d.kdr"));
  rig.nodes().SetDropHighlight(rig.nodes().Find(L"D:\\T\\a.kdr"));

  // Old went, v.kdr is a template now, Sub and the folder itself have a new template each.
  rig.host.script[{2, L"D:\\T"}] = {{L"D:\\T", L"Sub", L""}};
  rig.host.script[{0, L"D:\\T"}] = {{L"D:\\T\\Sub", L"", L"d.kdr"},
                                    {L"D:\\T\\Sub", L"", L"e.kdr"},
                                    {L"D:\\T", L"", L"a.kdr"},
                                    {L"D:\\T", L"", L"v.kdr"},
                                    {L"D:\\T", L"", L"normal.kdr"}};
  // Leaves only the second fill in the log, without the first walks and the entries from opening
  // and clicking.
  rig.log.entries.clear();
  browser.Refill(fill);

  // The image 2 on nodes 1 and 2 shows that their open state came back in the picture as well as
  // in the flag. v.kdr was open as a folder but returns as a template, so it keeps image 3.
  EXPECT_EQ(rig.tree(), (std::vector<std::string>{
                            "1 0 D:\\T | T | 2", "2 1 D:\\T\\Sub | Sub | 2", "3 2 D:\\T\\Sub\\d.kdr | d.kdr | 3",
                            "4 2 D:\\T\\Sub\\e.kdr | e.kdr | 3", "5 1 D:\\T\\a.kdr | a.kdr | 3",
                            "6 1 D:\\T\\v.kdr | v.kdr | 3", "7 1 D:\\T\\normal.kdr | normal.kdr | 3"}));
  EXPECT_TRUE(rig.nodes().Item(1).Expanded());
  EXPECT_TRUE(rig.nodes().Item(2).Expanded());
  EXPECT_FALSE(rig.nodes().Item(6).Expanded()) << "a file now";
  ASSERT_NE(browser.CurrentNode(), nullptr);
  // Compared with a fresh lookup, since a pointer taken before the refill would refer to a node
  // that no longer exists.
  EXPECT_EQ(browser.CurrentNode(), rig.nodes().Find(L"D:\\T\\Sub\\d.kdr"));
  EXPECT_EQ(rig.nodes().DropHighlight(), rig.nodes().Find(L"D:\\T\\a.kdr"));
  EXPECT_EQ(rig.view.dropHighlight, rig.nodes().DropHighlight());
  EXPECT_EQ(rig.log.Only({"view.Cleared", "Walk("}),
            (std::vector<std::string>{"view.Cleared", "Walk(2,*.,D:\\T)", "Walk(0,*.*,D:\\T)"}))
      << "the old nodes went before the walks";
  // The first fill also added seven nodes, so seven here, not fourteen, means that only the second
  // fill's nodes are held.
  EXPECT_EQ(rig.view.added.size(), 7u);
  EXPECT_TRUE(rig.sink.reports.empty());
  EXPECT_TRUE(rig.log.Only({"cmdOK.Enabled"}).empty()) << "no event: the buttons are the caller's to set";
}

// The new root shares no key with the old tree, so nothing can be carried over. Both the current
// node and the highlight must become null instead of pointing to nodes that are gone, and the view
// must be told about the highlight as well.
TEST(BrowserRefill, WhatIsGoneTakesTheCurrentNodeAndTheHighlightWithIt) {
  TemplateBrowserRig rig;
  rig.host.script = Library();
  auto& browser = rig.Make();
  browser.Refill([&] { browser.PopulateTreeView(L"D:\\T", L"T"); });
  browser.TreeView1_NodeClick(*rig.nodes().Find(L"D:\\T\\Old\\o.kdr"));
  rig.nodes().SetDropHighlight(rig.nodes().Find(L"D:\\T\\Old"));

  browser.Refill([&] { browser.PopulateTreeView(L"D:\\Elsewhere", L"E"); });
  EXPECT_EQ(rig.tree(), std::vector<std::string>{"1 0 D:\\Elsewhere | E | 1"});
  EXPECT_EQ(browser.CurrentNode(), nullptr);
  EXPECT_EQ(rig.nodes().DropHighlight(), nullptr);
  EXPECT_EQ(rig.view.dropHighlight, nullptr);
  EXPECT_TRUE(rig.sink.reports.empty());
}

// Creation can go wrong in two ways, by failing or by handing back a null pointer, and Make must
// throw for both.
TEST(BrowserPopulate, TheBrowserCannotBeMadeWithoutItsWalker) {
  TemplateBrowserRig rig;
  rig.host.failCreateWalker = true;
  EXPECT_THROW(rig.Make(), Failure);
  rig.host.failCreateWalker = false;
  rig.host.makeWalker = [](host::WalkerEvents&) { return std::unique_ptr<host::DirWalker>(); };
  EXPECT_THROW(rig.Make(), Failure);
}

// Sub is taken as usual. The walker is let go of just before Other is reported, so that report
// adds nothing and the file walk of the pair never starts. The walker's own Walk is still running
// at that moment, so destroying it there would pull the object out from under its caller; it must
// live until Walk returns.
TEST(BrowserPopulate, AWalkerLetGoOfDuringItsWalkTakesNoMoreReportsAndGoesWhenTheWalkReturns) {
  TemplateBrowserRig rig;
  // The dialog closes while the walker reports D:\T's folders.
  rig.host.script[{2, L"D:\\T"}] = {{L"D:\\T", L"Sub", L""}, {L"D:\\T", L"Other", L""}};
  rig.host.script[{0, L"D:\\T"}] = {{L"D:\\T", L"", L"a.kdr"}};
  ScriptedWalker::BeforeItem beforeItem = [&](const Item& item) {
    if (item.folderName != L"Other") return;
    // Reached through the rig because the local reference to the browser is declared only further
    // down.
    rig.browser->ReleaseWalker();
    EXPECT_FALSE(rig.log.Has("walker.released")) << "it goes only once its walk returns";
  };
  rig.host.makeWalker = [&](host::WalkerEvents& sink) {
    return std::make_unique<ScriptedWalker>(rig.log, sink, rig.host.script, rig.host.failWalk, &beforeItem);
  };
  auto& browser = rig.Make();
  browser.PopulateTreeView(L"D:\\T", L"T");

  // One walk and then the release: a second Walk entry would mean that the file walk had been made
  // after all.
  EXPECT_EQ(rig.log.Only({"Walk(", "walker."}), (std::vector<std::string>{"Walk(2,*.,D:\\T)", "walker.released"}));
  EXPECT_EQ(rig.tree(), (std::vector<std::string>{"1 0 D:\\T | T | 1", "2 1 D:\\T\\Sub | Sub | 1"}));
  browser.PopulateTreeView(L"E:\\U", L"U");  // no walk starts any more
  EXPECT_EQ(rig.log.Count("Walk(2,*.,E:\\U)"), 0u);
  // Asking for the walker directly throws once it is gone, whereas the fill above just makes no
  // walk and reports nothing.
  EXPECT_THROW(browser.DirWalk1(), Failure);
  EXPECT_TRUE(rig.sink.reports.empty());
}

}  // namespace
}  // namespace kdr::test
