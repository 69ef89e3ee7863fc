// Selecting the last template used, the buttons' state and the tree's event
// handlers.
#include <gtest/gtest.h>

#include "fakes/TemplateBrowserRig.h"

namespace kdr::test {
namespace {

using browser::Node;
using browser::Relationship;

// In order of addition: D:\T (root), notkdr, Report.kdr (a shortcut's text,
// key elsewhere), Sub, Sub\Deep, Sub\Deep\d.kdr, B.KDR, v1.2 (a folder), c.txt.
struct SelectRig : TemplateBrowserRig {
  // Fills the tree through its node model, not from a disk, so the order of the Add calls is the
  // order SelectNode searches in when it gets no key. Adding a .kdr text before Report.kdr would
  // change what the empty key selects.
  SelectRig() {
    auto& b = Make();
    auto& n = b.TreeNodes();
    // The root starts collapsed, so reaching a node below it has to open it and raise Expand; the
    // event list in the first test counts on that.
    n.Add(L"D:\\T", L"Templates", 1).SetExpanded(false);
    n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\notkdr", L"notkdr", 3);
    n.Add(L"D:\\T", Relationship::Child, L"E:\\Else\\Report.kdr", L"Report.kdr", 3);
    n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\Sub", L"Sub", 1);
    n.Add(L"D:\\T\\Sub", Relationship::Child, L"D:\\T\\Sub\\Deep", L"Deep", 1);
    n.Add(L"D:\\T\\Sub\\Deep", Relationship::Child, L"D:\\T\\Sub\\Deep\\d.kdr", L"d.kdr", 3);
    n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\B.KDR", L"B.KDR", 3);
    n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\v1.2", L"v1.2", 1);
    n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\c.txt", L"c.txt", 3);
    // Drops the entries made by the fill, so a test's log starts with its own calls.
    log.entries.clear();
  }
  // The result of Find is dereferenced at once, so the key must be one added above; Find gives
  // null for a key it does not hold.
  Node& node(const std::wstring& key) { return *nodes().Find(key); }
};

TEST(BrowserSelect, AStoredKeyIsHighlightedOpenedAndMadeCurrent) {
  SelectRig rig;
  auto& browser = *rig.browser;
  Node* found = browser.SelectNode(L"D:\\T\\Sub\\Deep\\d.kdr");
  // SelectNode leaves the buttons as the last Expand handler set them, disabled. The log below
  // holds a single True pair, and it comes from this call.
  browser.ReSetGUI(browser.CurrentNode());

  Node& d = rig.node(L"D:\\T\\Sub\\Deep\\d.kdr");
  EXPECT_EQ(found, &d);
  EXPECT_EQ(browser.CurrentNode(), &d);  // Expand, raised inside, ran before it was set
  EXPECT_EQ(rig.nodes().DropHighlight(), &d);
  // The three folders above d.kdr, all collapsed until SelectNode makes the node visible.
  for (const wchar_t* key : {L"D:\\T", L"D:\\T\\Sub", L"D:\\T\\Sub\\Deep"}) {
    SCOPED_TRACE(ToUtf8(key));
    EXPECT_TRUE(rig.node(key).Expanded());
    EXPECT_EQ(rig.node(key).Image(), browser::kImageOpenFolder);  // by the Expand handler
  }
  // The highlight is set before the ancestors open and the scroll comes after. Three collapsed
  // ancestors give three False pairs, since each Expand handler clears the current node; the True
  // pair follows once d.kdr is current.
  EXPECT_EQ(rig.log.Only({"view.DropHighlight", "view.EnsureVisible", "cmd"}),
            (std::vector<std::string>{"view.DropHighlight(D:\\T\\Sub\\Deep\\d.kdr)",
                                      // each Expand handler resets the buttons
                                      "cmdOK.Enabled=False", "cmdSetAsDefault.Enabled=False", "cmdOK.Enabled=False",
                                      "cmdSetAsDefault.Enabled=False", "cmdOK.Enabled=False",
                                      "cmdSetAsDefault.Enabled=False", "view.EnsureVisible(D:\\T\\Sub\\Deep\\d.kdr)",
                                      "cmdOK.Enabled=True", "cmdSetAsDefault.Enabled=True"}));
  EXPECT_TRUE(rig.sink.reports.empty());
}

TEST(BrowserSelect, WhatIsSelectedByTheStoredKey) {
  struct Case {
    const wchar_t* key;
    const wchar_t* selected;  // "" for none
  };
  const Case cases[] = {
      {L"D:\\T\\B.KDR", L"D:\\T\\B.KDR"},
      {L"D:\\T\\b.kdr", L""},     // differs in case: exact match only, and no fallback
      {L"D:\\T\\gone.kdr", L""},  // deleted since
      // The first text ending in ".kdr" in order of addition; B.KDR sorts first on screen.
      {L"", L"E:\\Else\\Report.kdr"},
      {L"D:\\T\\v1.2", L"D:\\T\\v1.2"},  // any node, folders too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.key));
    // A new rig for each case: a miss keeps the current node, so on a shared rig the null checks
    // below would meet the node selected by an earlier case.
    SelectRig rig;
    auto& browser = *rig.browser;
    Node* found = browser.SelectNode(c.key);
    // An empty string's first character is NUL, so this takes the else branch for the cases that
    // expect no node.
    if (*c.selected) {
      // ASSERT ends the whole test here, before a null node is dereferenced below.
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Key(), c.selected);
      EXPECT_EQ(browser.CurrentNode(), found);
      EXPECT_EQ(rig.view.dropHighlight, found);
    } else {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(browser.CurrentNode(), nullptr);
      EXPECT_EQ(rig.view.dropHighlight, nullptr);
      EXPECT_TRUE(rig.view.scrolledTo.empty());
      // CurrentNode is null here, and ReSetGUI must take that as a node that is not valid: both
      // buttons off and nothing reported.
      browser.ReSetGUI(browser.CurrentNode());
      EXPECT_TRUE(rig.buttons.Both(false));
    }
    EXPECT_TRUE(rig.sink.reports.empty());
  }
}

TEST(BrowserSelect, WithoutAStoredKeyTheFirstTextEndingInKdrInAnyCaseIsTaken) {
  struct Case {
    std::vector<std::wstring> texts;  // children of D:\T, in order of addition
    const wchar_t* selected;
  };
  // In the last case "kdr" is too short, "x.kdrx" ends in "kdrx" and "notkdr" in "tkdr", so the
  // search passes all three and stops at "y.kDR". The first two cases each hold a later match,
  // a.kdr, that must not win.
  const Case cases[] = {
      {{L"c.txt", L"B.KDR", L"a.kdr"}, L"B.KDR"},
      {{L"Plan.Kdr", L"a.kdr"}, L"Plan.Kdr"},
      {{L"kdr", L"x.kdrx", L"notkdr", L"y.kDR"}, L"y.kDR"},  // the last four characters, dot included
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.selected));
    TemplateBrowserRig rig;
    auto& browser = rig.Make();
    auto& n = rig.nodes();
    // The root comes first in the search too, but its text "T" cannot match.
    n.Add(L"D:\\T", L"T", 1);
    for (const auto& text : c.texts) n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\" + text, text, 3);
    const Node* found = browser.SelectNode(L"");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Text(), c.selected);
    EXPECT_EQ(browser.CurrentNode(), found);
  }
}

TEST(BrowserSelect, WithoutAKdrTextNothingIsSelectedAndTheCurrentNodeStays) {
  TemplateBrowserRig rig;
  auto& browser = rig.Make();
  auto& n = rig.nodes();
  n.Add(L"D:\\T", L"T", 1);
  Node& txt = n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\c.txt", L"c.txt", 3);  // found by the host extension only
  n.Add(L"D:\\T", Relationship::Child, L"D:\\T\\kdr", L"kdr", 3);                  // no ".kdr" at its end
  // Gives the browser a current node first; otherwise a SelectNode that wrongly cleared it on a
  // miss would go unnoticed. A click sets no drop highlight, so that stays null to the end.
  browser.TreeView1_NodeClick(txt);
  EXPECT_EQ(browser.SelectNode(L""), nullptr);
  EXPECT_EQ(browser.CurrentNode(), &txt);
  EXPECT_EQ(rig.view.dropHighlight, nullptr);
}

TEST(BrowserSelect, EventsLeaveTheCurrentNodeAndButtonsAsTheTableSays) {
  SelectRig rig;
  auto& b = *rig.browser;
  Node& tmpl = rig.node(L"D:\\T\\B.KDR");
  Node& sub = rig.node(L"D:\\T\\Sub");
  Node& dotted = rig.node(L"D:\\T\\v1.2");
  Node& nodot = rig.node(L"D:\\T\\notkdr");
  // Sets the drop highlight as well as the current node, so the mouse press below has one to
  // remove.
  b.SelectNode(L"D:\\T\\B.KDR");

  struct Step {
    const char* what;
    std::function<void()> run;
    Node* current;
    bool enabled;
  };
  // The steps share one rig and each starts from the state the one before left, so their order
  // matters. Expand and Collapse clear the current node, which turns the buttons off; a click sets
  // it, and the buttons then follow the dot in its text, for folders as for templates.
  const Step steps[] = {
      {"click a template", [&] { b.TreeView1_NodeClick(tmpl); }, &tmpl, true},
      {"mouse press", [&] { b.TreeView1_MouseDown(1, 0, 10.0f, 20.0f); }, &tmpl, true},
      {"expand a folder", [&] { b.TreeView1_Expand(sub); }, nullptr, false},
      {"click a dotted folder", [&] { b.TreeView1_NodeClick(dotted); }, &dotted, true},
      {"collapse a folder", [&] { b.TreeView1_Collapse(sub); }, nullptr, false},
      {"click a template without a dot", [&] { b.TreeView1_NodeClick(nodot); }, &nodot, false},
      {"double click on it", [&] { b.TreeView1_DblClick(); }, &nodot, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_EQ(b.CurrentNode(), s.current);
    EXPECT_TRUE(rig.buttons.Both(s.enabled));
  }
  // Sub was expanded in the third step and collapsed in the fifth, so the closed picture is the
  // later of the two.
  EXPECT_EQ(sub.Image(), browser::kImageClosedFolder);
  EXPECT_EQ(rig.nodes().DropHighlight(), nullptr);  // the mouse press took the highlight away
  // The double click came while cmdOK was disabled, with notkdr current.
  EXPECT_EQ(rig.okRuns, 0);
  EXPECT_TRUE(rig.sink.reports.empty());
}

TEST(BrowserSelect, ExpandAndCollapseSetTheFolderPicture) {
  SelectRig rig;
  Node& sub = rig.node(L"D:\\T\\Sub");
  // The handler is called directly, as the tree would raise it, so the picture must come from the
  // handler itself.
  rig.browser->TreeView1_Expand(sub);
  EXPECT_EQ(sub.Image(), browser::kImageOpenFolder);
  rig.browser->TreeView1_Collapse(sub);
  EXPECT_EQ(sub.Image(), browser::kImageClosedFolder);
}

TEST(BrowserSelect, DoubleClickRunsOkOnlyWhileOkIsEnabled) {
  SelectRig rig;
  auto& b = *rig.browser;
  b.TreeView1_NodeClick(rig.node(L"D:\\T\\B.KDR"));
  b.TreeView1_DblClick();
  EXPECT_EQ(rig.okRuns, 1);
  // "Sub" has no dot, so this click disables cmdOK and the next double click leaves the count at
  // 1.
  b.TreeView1_NodeClick(rig.node(L"D:\\T\\Sub"));
  b.TreeView1_DblClick();
  EXPECT_EQ(rig.okRuns, 1);
  // It reads the button, not the current node.
  rig.buttons.enabled[Control::cmdOK] = true;
  // Sub is still the current node and still not valid; the forced button alone lets OK run a
  // second time.
  b.TreeView1_DblClick();
  EXPECT_EQ(rig.okRuns, 2);
}

// Neither the extension nor the kind of node counts: v1.2 is a folder and c.txt no template, yet
// both pass. The root is judged by its text, "Templates", and null is answered with false.
TEST(BrowserSelect, IsNodeValidLooksForADotInTheText) {
  SelectRig rig;
  auto& b = *rig.browser;
  EXPECT_FALSE(b.IsNodeValid(nullptr));
  EXPECT_TRUE(b.IsNodeValid(&rig.node(L"D:\\T\\v1.2")));
  EXPECT_TRUE(b.IsNodeValid(&rig.node(L"D:\\T\\c.txt")));
  EXPECT_FALSE(b.IsNodeValid(&rig.node(L"D:\\T\\notkdr")));
  EXPECT_FALSE(b.IsNodeValid(&rig.node(L"D:\\T")));
}

// Each handler catches its failure and reports it to the sink, so none of these calls throws; a
// block checks both the reported name and the state left behind.
TEST(BrowserSelect, HandlersReportTheirFailuresUnderTheirOwnNames) {
  {
    SCOPED_TRACE("ReSetGUI: the first button stays set");
    SelectRig rig;
    // cmdOK is set first, so it keeps its new value when the second set fails.
    rig.buttons.failingSet.insert(Control::cmdSetAsDefault);
    rig.browser->ReSetGUI(&rig.node(L"D:\\T\\B.KDR"));
    EXPECT_EQ(rig.sink.Locations(), std::vector<std::wstring>{L"kdrFileNew.FFileNew ReSetGUI"});
    EXPECT_TRUE(rig.buttons.Enabled(Control::cmdOK));
    // The fake logs the failing set too, so its entry shows the attempt, not a change.
    EXPECT_EQ(rig.log.Only({"cmd"}), (std::vector<std::string>{"cmdOK.Enabled=True", "cmdSetAsDefault.Enabled=True"}));
  }
  {
    SCOPED_TRACE("Collapse and Expand: a failing picture leaves the current node and buttons");
    SelectRig rig;
    Node& tmpl = rig.node(L"D:\\T\\B.KDR");
    // Makes a template current with both buttons on, the state that Expand and Collapse would
    // clear if they got past the picture.
    rig.browser->TreeView1_NodeClick(tmpl);
    rig.view.failNodeChanged = true;
    rig.browser->TreeView1_Collapse(rig.node(L"D:\\T\\Sub"));
    rig.browser->TreeView1_Expand(rig.node(L"D:\\T\\Sub"));
    EXPECT_EQ(rig.sink.Locations(), (std::vector<std::wstring>{L"kdrFileNew.FFileNew TreeView1_Collapse",
                                                               L"kdrFileNew.FFileNew TreeView1_Expand"}));
    EXPECT_EQ(rig.browser->CurrentNode(), &tmpl);
    EXPECT_TRUE(rig.buttons.Both(true));
  }
  {
    SCOPED_TRACE("DblClick and NodeClick");
    SelectRig rig;
    // DblClick fails while reading cmdOK, before it can run OK.
    rig.buttons.failRead = true;
    rig.browser->TreeView1_DblClick();
    rig.buttons.failRead = false;
    rig.buttons.failingSet.insert(Control::cmdOK);
    rig.browser->TreeView1_NodeClick(rig.node(L"D:\\T\\B.KDR"));
    // ReSetGUI reports its own failure; NodeClick itself goes on.
    EXPECT_EQ(rig.sink.Locations(),
              (std::vector<std::wstring>{L"kdrFileNew.FFileNew TreeView1_DblClick", L"kdrFileNew.FFileNew ReSetGUI"}));
    EXPECT_EQ(rig.okRuns, 0);
  }
  {
    SCOPED_TRACE("SelectNode: a failure while opening leaves the current node");
    SelectRig rig;
    Node& tmpl = rig.node(L"D:\\T\\B.KDR");
    rig.browser->TreeView1_NodeClick(tmpl);
    // The view now fails on the first ancestor's change, which is sent before Expand is raised. So
    // no Expand handler runs, SelectNode is the one name reported, and the current node, which
    // such a handler would have cleared, is still B.KDR.
    rig.view.failNodeChanged = true;
    EXPECT_EQ(rig.browser->SelectNode(L"D:\\T\\Sub\\Deep\\d.kdr"), nullptr);
    EXPECT_EQ(rig.sink.Locations(), std::vector<std::wstring>{L"kdrFileNew.FFileNew SelectNode"});
    EXPECT_EQ(rig.browser->CurrentNode(), &tmpl);
  }
}

}  // namespace
}  // namespace kdr::test
