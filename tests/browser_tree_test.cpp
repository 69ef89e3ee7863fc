// The template tree's node model: adding, the two add failures, lookup,
// order, and opening a node's ancestors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/TreeNodes.h"
#include "base/Text.h"
#include "fakes/FakeTreeView.h"

namespace kdr::test {
namespace {

using browser::Node;
using browser::Nodes;
using browser::Relationship;

struct NodesRig {
  EventLog log;
  FakeTreeView view{log};
  RecordingTreeEvents events{log};
  Nodes nodes{&view, &events};

  // The failure number of an add, 0 when it succeeds.
  std::int32_t AddFails(const std::wstring& relative, const std::wstring& key, const std::wstring& text = L"t") {
    try {
      nodes.Add(relative, Relationship::Child, key, text, 1);
      return 0;
    } catch (const Failure& f) {
      return f.details().number;
    }
  }
};

TEST(BrowserNodes, RootsAndChildrenKeepTheirOrderParentsAndRoots) {
  NodesRig rig;
  Node& a = rig.nodes.Add(L"D:\\A", L"A", 1);
  Node& b = rig.nodes.Add(L"D:\\B", L"B", 1);
  Node& a1 = rig.nodes.Add(L"D:\\A", Relationship::Child, L"D:\\A\\1", L"1", 3);
  Node& a1x = rig.nodes.Add(L"d:\\a\\1", Relationship::Child, L"D:\\A\\1\\x", L"x", 3);  // relative by folded key

  EXPECT_EQ(rig.nodes.Count(), 4u);
  std::vector<std::size_t> indexes;
  for (Node& n : rig.nodes) indexes.push_back(n.Index());
  EXPECT_EQ(indexes, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(&rig.nodes.Item(3), &a1);
  EXPECT_EQ(a.Parent(), nullptr);
  EXPECT_EQ(&a.Root(), &a);
  EXPECT_EQ(a1x.Parent(), &a1);
  EXPECT_EQ(&a1x.Root(), &a);
  EXPECT_EQ(&b.Root(), &b);
  EXPECT_EQ(a1x.Key(), L"D:\\A\\1\\x");  // kept as given
  EXPECT_EQ(a1x.Text(), L"x");
  EXPECT_EQ(a1x.Image(), 3);
  EXPECT_FALSE(a1x.Expanded());
  EXPECT_EQ(rig.view.added, (std::vector<const Node*>{&a, &b, &a1, &a1x}));
}

TEST(BrowserNodes, FindFoldsCaseAndAnEmptyKeyIsNoKey) {
  NodesRig rig;
  Node& root = rig.nodes.Add(L"D:\\Templates", L"T", 1);
  EXPECT_EQ(rig.nodes.Find(L"d:\\TEMPLATES"), &root);
  EXPECT_EQ(rig.nodes.Find(L"D:\\Templates\\"), nullptr);

  Node& e1 = rig.nodes.Add(L"D:\\Templates", Relationship::Child, L"", L"one", 3);
  Node& e2 = rig.nodes.Add(L"D:\\Templates", Relationship::Child, L"", L"two", 3);  // never a duplicate
  EXPECT_NE(&e1, &e2);
  EXPECT_EQ(rig.nodes.Find(L""), nullptr);
  EXPECT_EQ(rig.AddFails(L"", L"D:\\x"), err::kElementNotFound);  // an empty relative names no node
}

TEST(BrowserNodes, FailingAddsLeaveTheTreeAsItWas) {
  NodesRig rig;
  rig.nodes.Add(L"D:\\T", L"T", 1);
  rig.nodes.Add(L"D:\\T", Relationship::Child, L"D:\\T\\a.kdr", L"a.kdr", 3);

  struct Case {
    const wchar_t* relative;
    const wchar_t* key;
    std::int32_t number;
  };
  for (const Case& c :
       {Case{L"D:\\T", L"D:\\T\\A.KDR", err::kKeyNotUnique}, Case{L"D:\\T", L"d:\\t", err::kKeyNotUnique},
        Case{L"D:\\Missing", L"D:\\Missing\\b", err::kElementNotFound}}) {
    SCOPED_TRACE(ToUtf8(c.key));
    EXPECT_EQ(rig.AddFails(c.relative, c.key), c.number);
  }
  try {
    rig.nodes.Add(L"d:\\T", L"again", 1);
    ADD_FAILURE() << "a root with a present key was added";
  } catch (const Failure& f) {
    EXPECT_EQ(f.details().number, err::kKeyNotUnique);
    EXPECT_EQ(f.details().description, L"Key is not unique in collection");
  }
  try {
    rig.nodes.Add(L"D:\\Missing", Relationship::Child, L"D:\\Missing\\b", L"b", 3);
  } catch (const Failure& f) {
    EXPECT_EQ(f.details().description, L"Element not found");
  }
  EXPECT_EQ(rig.nodes.Count(), 2u);
  EXPECT_EQ(rig.nodes.Find(L"D:\\Missing\\b"), nullptr);
  EXPECT_EQ(rig.view.added.size(), 2u);
  // The next add still gets the next index.
  EXPECT_EQ(rig.nodes.Add(L"D:\\T", Relationship::Child, L"D:\\T\\b.kdr", L"b.kdr", 3).Index(), 3u);
}

// A key is unique in the whole tree however its node was added: as a
// folder's item, as a shortcut's target under another folder, or as a root,
// with a folder part or none.
TEST(BrowserNodes, AKeyIsUniqueWhereverItsNodeWasAdded) {
  struct Add {
    const wchar_t* relative;  // none: a root
    const wchar_t* key;
  };
  struct Case {
    const char* name;
    std::vector<Add> before;
    Add again;
  };
  const std::vector<Case> cases = {
      {"an item, then a shortcut to it under another folder",
       {{nullptr, L"D:\\T"}, {nullptr, L"E:\\Other"}, {L"E:\\Other", L"E:\\Other\\r.kdr"}},
       {L"D:\\T", L"e:\\OTHER\\R.KDR"}},
      {"a shortcut, then the item it leads to",
       {{nullptr, L"D:\\T"}, {L"D:\\T", L"E:\\Other\\r.kdr"}, {nullptr, L"E:\\Other"}},
       {L"E:\\Other", L"E:\\Other\\R.KDR"}},
      {"no folder part", {{nullptr, L"S"}, {L"S", L"n"}}, {L"S", L"N"}},
      {"an empty folder part", {{nullptr, L"S"}, {L"S", L"\\x"}}, {nullptr, L"\\X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodesRig rig;
    for (const Add& add : c.before) {
      if (add.relative) {
        rig.nodes.Add(add.relative, Relationship::Child, add.key, L"t", 3);
      } else {
        rig.nodes.Add(add.key, L"r", 1);
      }
    }
    const Node* first = rig.nodes.Find(c.again.key);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LowerCase(first->Key()), LowerCase(c.again.key));
    if (c.again.relative) {
      EXPECT_EQ(rig.AddFails(c.again.relative, c.again.key), err::kKeyNotUnique);
    } else {
      EXPECT_THROW(rig.nodes.Add(c.again.key, L"r", 1), Failure);
    }
    EXPECT_EQ(rig.nodes.Count(), c.before.size());
  }
}

// Two keys of one folder whose hashes are the same in all the bits the
// index keeps (found by search, for the width of this build's hash) are
// still two keys: neither template is dropped as a duplicate of the other.
TEST(BrowserNodes, KeysOfTheSameHashAreTwoKeys) {
  const bool wide = sizeof(std::size_t) == 8;
  const std::wstring first = wide ? L"D:\\T\\t69227.kdr" : L"D:\\T\\t919285.kdr";
  const std::wstring second = wide ? L"D:\\T\\t102889.kdr" : L"D:\\T\\t1030460.kdr";
  for (const bool asRoots : {false, true}) {
    SCOPED_TRACE(asRoots ? "roots" : "a folder's items");
    NodesRig rig;
    rig.nodes.Add(L"D:\\T", L"T", 1);
    for (const auto& key : {first, second}) {
      if (asRoots) {
        rig.nodes.Add(key, key.substr(5), 3);
      } else {
        EXPECT_EQ(rig.AddFails(L"D:\\T", key, key.substr(5)), 0);
      }
    }
    ASSERT_EQ(rig.nodes.Count(), 3u);
    EXPECT_EQ(rig.nodes.Find(UpperCase(first)), &rig.nodes.Item(2));
    EXPECT_EQ(rig.nodes.Find(second), &rig.nodes.Item(3));
    EXPECT_EQ(rig.AddFails(L"D:\\T", second), err::kKeyNotUnique);
  }
}

TEST(BrowserNodes, AClearedTreeIsEmptyAndFillsAgainAsANewOne) {
  NodesRig rig;
  rig.nodes.Add(L"R", L"R", 1);
  rig.nodes.Add(L"R", Relationship::Child, L"R\\a", L"a", 1).SetExpanded(true);
  rig.nodes.SetDropHighlight(&rig.nodes.Add(L"R", Relationship::Child, L"R\\b.kdr", L"b.kdr", 3));
  rig.log.entries.clear();

  rig.nodes.Clear();
  EXPECT_EQ(rig.log.entries, std::vector<std::string>{"view.Cleared"});
  EXPECT_EQ(rig.nodes.Count(), 0u);
  EXPECT_EQ(rig.nodes.begin(), rig.nodes.end());
  EXPECT_EQ(rig.nodes.Find(L"R"), nullptr);
  EXPECT_EQ(rig.nodes.DropHighlight(), nullptr);
  EXPECT_EQ(rig.AddFails(L"R", L"R\\c"), err::kElementNotFound);
  rig.nodes.Clear();
  EXPECT_EQ(rig.log.Count("view.Cleared"), 1u) << "an empty tree has nothing to clear";

  // More nodes than before, an old key among them: every one as added now.
  rig.nodes.Add(L"S", L"S", 1);
  for (int i = 0; i < 300; ++i) {
    rig.nodes.Add(L"S", Relationship::Child, L"S\\n" + std::to_wstring(i), L"n" + std::to_wstring(i), 3);
  }
  Node& again = rig.nodes.Add(L"s\\N7", Relationship::Child, L"R\\a", L"again", 1);
  EXPECT_EQ(rig.nodes.Count(), 302u);
  EXPECT_EQ(again.Index(), 302u);
  EXPECT_EQ(again.Text(), L"again");
  EXPECT_EQ(again.Parent(), rig.nodes.Find(L"S\\N7"));
  EXPECT_FALSE(again.Expanded()) << "nothing of the node that had its key";
  std::size_t index = 0;
  for (Node& node : rig.nodes) {
    EXPECT_EQ(node.Index(), ++index);
    EXPECT_EQ(rig.nodes.Find(UpperCase(node.Key())), &node) << ToUtf8(node.Key());
    if (index > 1 && index < 302) {
      EXPECT_EQ(node.Parent(), &rig.nodes.Item(1));
    }
  }
  EXPECT_EQ(rig.AddFails(L"S", L"s\\n299"), err::kKeyNotUnique);
  EXPECT_EQ(rig.nodes.Count(), 302u);
}

// Keys fold case as Windows paths do, beyond ASCII too, and stay found (and
// unique) however large the tree grows; an add under one parent after
// another finds the right parent each time.
TEST(BrowserNodes, KeysFoldCaseAndStayFoundAsTheTreeGrows) {
  NodesRig rig;
  rig.nodes.Add(L"D:\\\u00dcberblick", L"\u00dc", 1);
  rig.nodes.Add(L"D:\\\u0414\u043e\u043a", L"\u0414", 1);
  EXPECT_EQ(rig.nodes.Find(L"d:\\\u00fcberblick"), &rig.nodes.Item(1));
  EXPECT_EQ(rig.nodes.Find(L"D:\\\u0414\u041e\u041a"), &rig.nodes.Item(2));
  EXPECT_EQ(rig.nodes.Find(L"D:\\Uberblick"), nullptr);
  EXPECT_EQ(rig.AddFails(L"D:\\\u00dcberblick", L"d:\\\u0434\u043e\u043a"), err::kKeyNotUnique);

  constexpr int kFolders = 300, kPerFolder = 30;
  for (int f = 0; f < kFolders; ++f) {
    const std::wstring folder = L"D:\\\u00dcberblick\\F" + std::to_wstring(f);
    rig.nodes.Add(L"d:\\\u00dcBERBLICK", Relationship::Child, folder, L"F", 1);
  }
  for (int t = 0; t < kPerFolder; ++t) {
    for (int f = 0; f < kFolders; ++f) {  // parents taken in turn
      const std::wstring folder = L"D:\\\u00dcberblick\\F" + std::to_wstring(f);
      rig.nodes.Add(folder, Relationship::Child, folder + L"\\t" + std::to_wstring(t) + L".kdr", L"t", 3);
    }
  }
  for (int f = 0; f < kFolders; f += 7) {
    const std::wstring folder = L"D:\\\u00fcBERBLICK\\f" + std::to_wstring(f);
    for (int t = 0; t < kPerFolder; t += 5) {
      const Node* found = rig.nodes.Find(folder + L"\\T" + std::to_wstring(t) + L".KDR");
      ASSERT_NE(found, nullptr) << f << " " << t;
      EXPECT_EQ(found->Parent(), rig.nodes.Find(folder));
      EXPECT_EQ(rig.AddFails(folder, folder + L"\\t" + std::to_wstring(t) + L".kdr"), err::kKeyNotUnique);
    }
  }
  EXPECT_EQ(rig.nodes.Count(), 2u + kFolders + kFolders * kPerFolder);
}

// A node's texts come back whole and each is ended by a NUL for the
// platform's calls, whether the text is the key's own end or not, and
// whatever their sizes; so too after a clear, when the next fill's nodes
// take the memory of the last one's.
TEST(BrowserNodes, KeyAndTextComeBackWholeAndEndedByANulFillAfterFill) {
  const std::wstring huge = L"D:\\T\\" + std::wstring(70000, L'x') + L".kdr";  // more than a block of nodes
  struct Case {
    std::wstring key;
    std::wstring text;
  };
  const std::vector<Case> cases = {
      {L"D:\\T", L"Templates"},          // a root and its label
      {L"D:\\T\\a.kdr", L"a.kdr"},       // a template: its name ends its key
      {L"E:\\Other\\r.kdr", L"Report"},  // a shortcut: the target and its own text
      // Sizes whose NUL, were it not given room, would fall on the next node.
      {L"E:\\Other\\s.kdr", L"Report 12"},
      {L"D:\\T\\abcd.kdr", L"abcd.kdr"},
      {L"", L"unresolved"},            // no key
      {L"D:\\T\\b.kdr", L""},          // no text
      {L"D:\\T\\kdr", L"D:\\T\\kdr"},  // the text is the whole key
      {huge, huge.substr(5)},
      {L"D:\\T\\c.kdr", std::wstring(3000, L'c')},
  };
  NodesRig rig;
  for (int fill = 0; fill < 3; ++fill) {
    SCOPED_TRACE(fill);
    rig.nodes.Clear();
    // Each fill in another order of sizes, so that the memory kept serves
    // nodes of other sizes than it held.
    std::vector<Case> order(cases.begin() + 1, cases.end());
    if (fill == 1) std::reverse(order.begin(), order.end());
    order.insert(order.begin(), cases[0]);
    rig.nodes.Add(order[0].key, order[0].text, 1);
    for (std::size_t i = 1; i < order.size(); ++i) {
      rig.nodes.Add(L"D:\\T", Relationship::Child, order[i].key, order[i].text, 3);
      // A refused duplicate, too large for what is left of a block, leaves
      // no trace: the nodes after it must not land on those before.
      EXPECT_EQ(rig.AddFails(L"D:\\T", L"d:\\t", huge), err::kKeyNotUnique);
    }
    if (fill == 2) {
      for (int i = 0; i < 2000; ++i)
        rig.nodes.Add(L"D:\\T", Relationship::Child, L"D:\\T\\m" + std::to_wstring(i), L"m", 3);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Node& node = rig.nodes.Item(i + 1);
      EXPECT_EQ(node.Key(), order[i].key) << i;
      EXPECT_EQ(node.Text(), order[i].text) << i;
      EXPECT_EQ(node.Key().data()[node.Key().size()], L'\0');
      EXPECT_EQ(node.Text().data()[node.Text().size()], L'\0');
    }
    EXPECT_EQ(rig.nodes.Find(UpperCase(huge)), &rig.nodes.Item(fill == 1 ? 3 : 9));
  }
  EXPECT_EQ(rig.nodes.Find(L"D:\\T\\M1999")->Text(), L"m");
}

// A key that is its parent's, a "\\" and the text is kept as the text
// alone: it comes back as given and compares as given (without regard to
// case) at every level, and one that only looks like it keeps its own.
TEST(BrowserNodes, AKeyMadeOfItsParentsComesBackAndComparesAsGiven) {
  struct Case {
    const wchar_t* relative;
    const wchar_t* key;
    const wchar_t* text;
  };
  const std::vector<Case> cases = {
      {L"D:\\T", L"D:\\T\\Sub", L"Sub"},
      {L"D:\\T\\Sub", L"D:\\T\\Sub\\a.kdr", L"a.kdr"},
      {L"d:\\t\\sub", L"d:\\t\\sub\\B.kdr", L"B.kdr"},        // the parent's key in another case
      {L"D:\\T\\Sub", L"D:\\T\\SUB\\c.kdr", L"c.kdr"},        // the key's folder part in another case
      {L"D:\\T\\Sub", L"D:\\T\\Sub\\D.kdr", L"d.kdr"},        // the text in another case
      {L"D:\\T\\Sub", L"D:\\T\\Sub\\Deep\\e.kdr", L"e.kdr"},  // a level further down
      {L"D:\\T\\Sub", L"D:\\T\\Subx.kdr", L"x.kdr"},          // no "\\" after the parent's key
      {L"D:\\T\\Sub", L"D:\\T\\Sub\\", L""},                  // an empty name
      {L"D:\\T\\Sub", L"E:\\Other", L"Other"},                // a shortcut's target
      {L"E:\\Other", L"E:\\Other\\Inner", L"Inner"},
      {L"E:\\Other\\Inner", L"E:\\Other\\Inner\\f.kdr", L"f.kdr"},
  };
  NodesRig rig;
  rig.nodes.Add(L"D:\\T", L"Templates", 1);
  for (const Case& c : cases) rig.nodes.Add(c.relative, Relationship::Child, c.key, c.text, 3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(ToUtf8(c.key));
    const Node& node = rig.nodes.Item(i + 2);
    EXPECT_EQ(node.Key(), c.key);
    EXPECT_EQ(node.Text(), c.text);
    EXPECT_EQ(rig.nodes.Find(UpperCase(c.key)), &node);
    EXPECT_TRUE(node.KeyIs(LowerCase(c.key)));
    const std::wstring key = c.key;
    for (std::size_t size = 0; size <= key.size(); ++size) {
      EXPECT_TRUE(node.KeyBeginsWith(UpperCase(key.substr(0, size)))) << size;
    }
    // One character other at each place, in the parents' part too.
    for (std::size_t at = 0; at < key.size(); ++at) {
      std::wstring other = key;
      other[at] = other[at] == L'#' ? L'%' : L'#';
      EXPECT_FALSE(node.KeyIs(other)) << at;
      EXPECT_FALSE(node.KeyBeginsWith(other.substr(0, at + 1))) << at;
    }
    EXPECT_FALSE(node.KeyIs(key + L"x"));
    EXPECT_FALSE(node.KeyBeginsWith(key + L"x"));
    EXPECT_EQ(rig.AddFails(L"D:\\T", LowerCase(c.key)), err::kKeyNotUnique);
  }
}

TEST(BrowserNodes, ItemOutsideTheTreeFails) {
  NodesRig rig;
  rig.nodes.Add(L"D:\\T", L"T", 1);
  for (std::size_t index : {std::size_t{0}, std::size_t{2}}) {
    try {
      rig.nodes.Item(index);
      ADD_FAILURE() << index;
    } catch (const Failure& f) {
      EXPECT_EQ(f.details().number, 35600);
      EXPECT_EQ(f.details().description, L"Index out of bounds");
    }
  }
}

TEST(BrowserNodes, EnsureVisibleOpensCollapsedAncestorsTopDownWithinTheCall) {
  NodesRig rig;
  rig.nodes.Add(L"R", L"R", 1);
  rig.nodes.Add(L"R", Relationship::Child, L"R\\a", L"a", 1).SetExpanded(true);  // already open: no event
  rig.nodes.Add(L"R\\a", Relationship::Child, L"R\\a\\b", L"b", 1);
  Node& leaf = rig.nodes.Add(L"R\\a\\b", Relationship::Child, L"R\\a\\b\\t.kdr", L"t.kdr", 3);
  rig.log.entries.clear();

  leaf.EnsureVisible();

  EXPECT_EQ(rig.log.entries, (std::vector<std::string>{
                                 "view.Changed(R,image=1,expanded=True)",
                                 "Expand(R,expanded=True)",
                                 "view.Changed(R\\a\\b,image=1,expanded=True)",
                                 "Expand(R\\a\\b,expanded=True)",
                                 "view.EnsureVisible(R\\a\\b\\t.kdr)",
                             }));
  EXPECT_FALSE(leaf.Expanded());  // only the ancestors open
  rig.log.entries.clear();
  leaf.EnsureVisible();  // all open now: nothing to raise
  EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"view.EnsureVisible(R\\a\\b\\t.kdr)"}));
}

TEST(BrowserNodes, ChangesReachTheViewAndAModelWithoutViewOrEventsWorks) {
  NodesRig rig;
  Node& n = rig.nodes.Add(L"R", L"R", 1);
  n.SetImage(2);
  n.SetExpanded(false);
  rig.nodes.SetDropHighlight(&n);
  EXPECT_EQ(rig.view.dropHighlight, &n);
  EXPECT_EQ(rig.nodes.DropHighlight(), &n);
  rig.nodes.SetDropHighlight(nullptr);
  EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"view.Changed(R,image=2,expanded=False)",
                                                       "view.Changed(R,image=2,expanded=False)",
                                                       "view.DropHighlight(R)", "view.DropHighlight(none)"}));
  EXPECT_EQ(rig.nodes.DropHighlight(), nullptr);

  Nodes bare(nullptr, nullptr);
  bare.Add(L"R", L"R", 1);
  Node& child = bare.Add(L"R", Relationship::Child, L"R\\c", L"c", 3);
  child.EnsureVisible();
  child.SetImage(1);
  bare.SetDropHighlight(&child);
  EXPECT_TRUE(bare.Item(1).Expanded());
}

}  // namespace
}  // namespace kdr::test
