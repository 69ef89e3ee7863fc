// The directory walker stand-in: what it reports and in which order, nested
// walks, its limit, links leading back up and folders it cannot read; first
// over an in-memory listing, then over real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "base/Failure.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "standins/dirwalk/DirWalk.h"
#include "standins/dirwalk/NameOrder.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "base/native/NativePathMap.h"
#include "base/native/StandInShortcut.h"
#include "browser/native/NativeShell.h"
#include "fakes/TempFolder.h"
#include "standins/dirwalk/native/NativeFolderLister.h"
#endif

namespace kdr::test {
namespace {

using standins::DirWalk;
using standins::FolderEntry;
using standins::FolderFacts;
using standins::FolderListing;

// An entry of an in-memory folder.
struct Item {
  std::wstring name;
  bool folder = false;
  bool shortcut = false;
};
Item Dir(const wchar_t* name) { return {name, true, false}; }
Item File(const wchar_t* name) { return {name, false, false}; }
Item Shortcut(const wchar_t* name) { return {name, false, true}; }

// Folders by path; repeated and trailing backslashes are ignored in lookups,
// as a file system does, and a path through a link leads where the link does.
class MemoryLister : public standins::FolderLister {
 public:
  void Add(const std::wstring& path, std::uint64_t id, const std::vector<Item>& items) {
    FolderListing listing;
    listing.identity = {1, id};
    for (const Item& item : items) listing.Add(item.name, item.folder, item.shortcut);
    m_Folders[Norm(path)] = std::move(listing);
  }
  // The entry at path is a link to the folder at target.
  void Link(const std::wstring& path, const std::wstring& target) { m_Links[Norm(path)] = Norm(target); }
  // New entries for the folder at path: its stamp moves on.
  void Change(const std::wstring& path, const std::vector<Item>& items) {
    FolderListing& listing = m_Folders.at(Resolve(path));
    listing.entries.clear();
    listing.names.clear();
    for (const Item& item : items) listing.Add(item.name, item.folder, item.shortcut);
    ++listing.stamp.written;
  }
  std::set<std::wstring> unreadable;
  bool settled = true;              // every stamp old enough to be trusted
  std::vector<std::wstring> read;   // the real folders whose entries were handed out, in order
  std::vector<std::wstring> asked;  // the paths Unchanged was asked about

  std::optional<FolderListing> List(const std::wstring& folder, Admission& admission) noexcept override {
    const std::wstring real = Resolve(folder);
    const auto it = m_Folders.find(real);
    if (it == m_Folders.end() || unreadable.count(real)) return std::nullopt;
    if (!admission.Admit(it->second.identity)) return std::nullopt;
    read.push_back(real);
    FolderListing listing = it->second;
    listing.settled = settled;
    return listing;
  }
  bool Unchanged(const std::wstring& folder, const FolderListing& listing) noexcept override {
    asked.push_back(folder);
    const auto it = m_Folders.find(Resolve(folder));
    return it != m_Folders.end() && it->second.identity == listing.identity && it->second.stamp == listing.stamp;
  }
  void SortByName(FolderListing& listing) override { m_Order.Sort(listing); }

 private:
  static std::wstring Norm(const std::wstring& path) {
    std::wstring out;
    for (wchar_t c : path) {
      if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
      out += c;
    }
    if (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
  }
  // The real folder's path: each link on the way replaced by its target.
  std::wstring Resolve(const std::wstring& path) const {
    const std::wstring norm = Norm(path);
    std::wstring real;
    std::size_t start = 0;
    while (start <= norm.size()) {
      const std::size_t end = std::min(norm.find(L'\\', start), norm.size());
      real += (real.empty() && start == 0 ? L"" : L"\\") + norm.substr(start, end - start);
      if (const auto link = m_Links.find(real); link != m_Links.end()) real = link->second;
      start = end + 1;
    }
    return real;
  }
  std::map<std::wstring, FolderListing> m_Folders;
  std::map<std::wstring, std::wstring> m_Links;
  standins::NameOrderIgnoringCase m_Order;
};

// Records each report as "parent|folder|file"; onItem runs after recording.
class Recorder : public standins::ItemSink {
 public:
  std::vector<std::string> items;
  std::function<void(const std::wstring&, const std::wstring&, const std::wstring&)> onItem;
  void ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                 const std::wstring& fileName) override {
    items.push_back(ToUtf8(parentPath) + "|" + ToUtf8(folderName) + "|" + ToUtf8(fileName));
    if (onItem) onItem(parentPath, folderName, fileName);
  }
};

void Walk(DirWalk& walker, std::int32_t mode, const std::wstring& folder) {
  std::wstring f = folder;
  walker.Walk(mode, mode == DirWalk::kModeFolders ? L"*." : L"*.*", f);
}

// R: b.kdr, A (Inner (y.kdr), x.kdr), c.lnk (a folder shortcut), z.txt, Zed (empty)
struct WalkRig {
  MemoryLister lister;
  Recorder sink;
  DirWalk walker{lister, sink};
  WalkRig() {
    lister.Add(L"R", 1, {File(L"b.kdr"), Dir(L"Zed"), Shortcut(L"c.lnk"), Dir(L"A"), File(L"z.txt")});
    lister.Add(L"R\\A", 2, {File(L"x.kdr"), Dir(L"Inner")});
    lister.Add(L"R\\A\\Inner", 3, {File(L"y.kdr")});
    lister.Add(L"R\\Zed", 4, {});
    walker.SetRecursive(true);
  }
};

TEST(DirWalk, FoldersComeDepthFirstBeforeTheirContentsAndFilesInNameOrder) {
  WalkRig rig;
  Walk(rig.walker, DirWalk::kModeFolders, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R|A|", "R\\A|Inner|", "R|c.lnk|", "R|Zed|"}));
  rig.sink.items.clear();
  Walk(rig.walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R\\A\\Inner||y.kdr", "R\\A||x.kdr", "R||b.kdr", "R||z.txt"}));
}

// Names come in order without regard to case (names that differ only in
// case in the order of their characters), whatever their length, however
// long a beginning they share and whatever characters they hold.
TEST(DirWalk, FilesComeInNameOrderWhateverBeginningTheyShareAndCharactersTheyHold) {
  std::vector<wchar_t> alphabet = {L'a', L'A', L'b', L'B', L'.', L'z', L'0', L'9', L'\u00c4', L'\u00e4', L'\uFFFD'};
  if constexpr (sizeof(wchar_t) == 4) {
    // Beyond 16 bits, and values that are no character but a lister may give.
    for (const std::uint32_t c :
         {0x1F600u, 0x10FFFFu, 0x1FFFFEu, 0x1FFFFFu, 0x200000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x80000000u}) {
      alphabet.push_back(static_cast<wchar_t>(c));
    }
  }
  const std::map<wchar_t, wchar_t> otherCase = {{L'a', L'A'}, {L'A', L'a'},           {L'b', L'B'},
                                                {L'B', L'b'}, {L'\u00c4', L'\u00e4'}, {L'\u00e4', L'\u00c4'}};
  struct Files final : standins::ItemSink {
    std::vector<std::wstring> names;
    void ItemFound(const std::wstring&, const std::wstring&, const std::wstring& file) override {
      names.push_back(file);
    }
  };
  std::mt19937 random(412);
  auto any = [&] { return alphabet[random() % alphabet.size()]; };
  for (int folder = 0; folder < 300; ++folder) {
    SCOPED_TRACE(folder);
    // A beginning all names share, in either case, then a few characters of their own.
    std::wstring beginning(random() % 16, L'\0');
    for (wchar_t& c : beginning) c = any();
    std::set<std::wstring> names;
    const std::size_t count = 1 + random() % 40;
    for (int attempt = 0; attempt < 1000 && names.size() < count; ++attempt) {
      std::wstring name = beginning;
      for (wchar_t& c : name) {
        if (const auto other = otherCase.find(c); other != otherCase.end() && random() % 2) c = other->second;
      }
      for (std::size_t more = random() % 6; more > 0; --more) name += any();
      if (!name.empty()) names.insert(name);
    }
    std::vector<std::wstring> expected(names.begin(), names.end());
    std::shuffle(expected.begin(), expected.end(), random);
    MemoryLister lister;
    std::vector<Item> items;
    for (const std::wstring& name : expected) items.push_back({name, false, false});
    lister.Add(L"R", 1, items);
    std::sort(expected.begin(), expected.end(), [](const std::wstring& a, const std::wstring& b) {
      const std::wstring x = LowerCase(a), y = LowerCase(b);
      return x != y ? x < y : a < b;
    });
    Files files;
    DirWalk walker(lister, files);
    Walk(walker, DirWalk::kModeFiles, L"R");
    EXPECT_EQ(files.names, expected);
  }
}

// The name order is the lister's: a folder's items come in the order it
// gives, in both walks of the pair.
TEST(DirWalk, ItemsComeInTheOrderTheListerGives) {
  struct Reversed final : MemoryLister {
    void SortByName(FolderListing& listing) override {
      MemoryLister::SortByName(listing);
      std::reverse(listing.entries.begin(), listing.entries.end());
    }
  };
  Reversed lister;
  lister.Add(L"R", 1, {File(L"b.kdr"), Dir(L"Zed"), Shortcut(L"c.lnk"), Dir(L"A"), File(L"z.txt")});
  lister.Add(L"R\\A", 2, {File(L"x.kdr"), Dir(L"Inner")});
  lister.Add(L"R\\A\\Inner", 3, {File(L"y.kdr")});
  lister.Add(L"R\\Zed", 4, {});
  Recorder sink;
  DirWalk walker(lister, sink);
  walker.SetRecursive(true);
  Walk(walker, DirWalk::kModeFolders, L"R");
  EXPECT_EQ(sink.items, (std::vector<std::string>{"R|Zed|", "R|c.lnk|", "R|A|", "R\\A|Inner|"}));
  sink.items.clear();
  Walk(walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(sink.items, (std::vector<std::string>{"R||z.txt", "R||b.kdr", "R\\A||x.kdr", "R\\A\\Inner||y.kdr"}));
  EXPECT_EQ(lister.read.size(), 4u) << "the pair's second walk took the first's listings as they were ordered";
}

TEST(DirWalk, WithoutRecursionOnlyTheFolderItself) {
  WalkRig rig;
  rig.walker.SetRecursive(false);
  Walk(rig.walker, DirWalk::kModeFolders, L"R");
  Walk(rig.walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R|A|", "R|c.lnk|", "R|Zed|", "R||b.kdr", "R||z.txt"}));
  EXPECT_EQ(rig.lister.read, (std::vector<std::wstring>{L"R"})) << "the pair reads the folder once";
}

TEST(DirWalk, ParentPathIsTheFolderStringAsGivenNeverNormalised) {
  WalkRig rig;
  Walk(rig.walker, DirWalk::kModeFiles, L"R\\");
  EXPECT_EQ(rig.sink.items,
            (std::vector<std::string>{"R\\\\A\\Inner||y.kdr", "R\\\\A||x.kdr", "R\\||b.kdr", "R\\||z.txt"}));
}

TEST(DirWalk, NestedWalksFromInsideItemFoundAndTheOuterWalkGoesOn) {
  WalkRig rig;
  rig.lister.Add(L"S", 10, {Dir(L"Sd"), Shortcut(L"s2.lnk"), File(L"s.kdr")});
  rig.lister.Add(L"S\\Sd", 11, {File(L"sd.kdr")});
  rig.lister.Add(L"S2", 12, {File(L"s2.kdr")});
  const std::map<std::wstring, std::wstring> targets = {{L"c.lnk", L"S"}, {L"s2.lnk", L"S2"}};
  rig.sink.onItem = [&](const std::wstring&, const std::wstring& folder, const std::wstring&) {
    const auto it = targets.find(folder);
    if (it == targets.end()) return;
    rig.walker.SetWalkLimit(100);
    Walk(rig.walker, DirWalk::kModeFolders, it->second);
    Walk(rig.walker, DirWalk::kModeFiles, it->second);
  };
  Walk(rig.walker, DirWalk::kModeFolders, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R|A|", "R\\A|Inner|", "R|c.lnk|",
                                                      // c.lnk's target, with s2.lnk's inside it
                                                      "S|s2.lnk|", "S2||s2.kdr", "S|Sd|", "S||s.kdr", "S\\Sd||sd.kdr",
                                                      // then the outer walk, where it was
                                                      "R|Zed|"}));
  // The pairs inside did not disturb the outer one: each folder read once.
  Walk(rig.walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(rig.lister.read,
            (std::vector<std::wstring>{L"R", L"R\\A", L"R\\A\\Inner", L"S", L"S2", L"S\\Sd", L"R\\Zed"}));
}

TEST(DirWalk, AWalkKeepsTheSettingsItStartedWith) {
  WalkRig rig;
  rig.sink.onItem = [&](const std::wstring&, const std::wstring&, const std::wstring&) {
    rig.walker.SetRecursive(false);
    rig.walker.SetWalkLimit(1);
  };
  Walk(rig.walker, DirWalk::kModeFolders, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R|A|", "R\\A|Inner|", "R|c.lnk|", "R|Zed|"}));
  EXPECT_FALSE(rig.walker.Recursive());
  EXPECT_EQ(rig.walker.WalkLimit(), 1);
}

TEST(DirWalk, WalkLimitCountsTheLevelsEnteredBelowTheFolder) {
  struct Case {
    std::int16_t limit;
    std::vector<std::string> folders, files;
  };
  const Case cases[] = {
      {0, {"R|L1|", "R\\L1|L2|", "R\\L1\\L2|L3|"}, {"R||f0", "R\\L1||f1", "R\\L1\\L2||f2", "R\\L1\\L2\\L3||f3"}},
      {-3, {"R|L1|", "R\\L1|L2|", "R\\L1\\L2|L3|"}, {"R||f0", "R\\L1||f1", "R\\L1\\L2||f2", "R\\L1\\L2\\L3||f3"}},
      {1, {"R|L1|", "R\\L1|L2|"}, {"R||f0", "R\\L1||f1"}},
      {2, {"R|L1|", "R\\L1|L2|", "R\\L1\\L2|L3|"}, {"R||f0", "R\\L1||f1", "R\\L1\\L2||f2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    MemoryLister lister;
    lister.Add(L"R", 1, {Dir(L"L1"), File(L"f0")});
    lister.Add(L"R\\L1", 2, {Dir(L"L2"), File(L"f1")});
    lister.Add(L"R\\L1\\L2", 3, {Dir(L"L3"), File(L"f2")});
    lister.Add(L"R\\L1\\L2\\L3", 4, {File(L"f3")});
    Recorder sink;
    DirWalk walker(lister, sink);
    walker.SetRecursive(true);
    walker.SetWalkLimit(c.limit);
    Walk(walker, DirWalk::kModeFolders, L"R");
    EXPECT_EQ(sink.items, c.folders);
    sink.items.clear();
    Walk(walker, DirWalk::kModeFiles, L"R");
    EXPECT_EQ(sink.items, c.files);
  }
}

// However many links lead to a folder, a walk enters it once: a link back up
// ends the descent, a second way to a folder already walked is reported but
// not entered, and a lattice of links (each folder linking to the next two,
// 2^n ways down) costs no more than its folders.
TEST(DirWalk, AWalkEntersEachRealFolderOnce) {
  MemoryLister lister;
  lister.Add(L"R", 1, {Dir(L"A"), Dir(L"X"), Dir(L"Y")});
  lister.Add(L"R\\A", 2, {Dir(L"Back"), File(L"a.kdr")});
  lister.Link(L"R\\A\\Back", L"R");  // back up
  lister.Add(L"R\\X", 7, {File(L"t.kdr")});
  lister.Link(L"R\\Y", L"R\\X");  // one folder reached twice, side by side
  Recorder sink;
  DirWalk walker(lister, sink);
  walker.SetRecursive(true);
  Walk(walker, DirWalk::kModeFolders, L"R");
  Walk(walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(sink.items, (std::vector<std::string>{"R|A|", "R\\A|Back|", "R|X|", "R|Y|", "R\\A||a.kdr", "R\\X||t.kdr"}));
}

// "t<i>.kdr", the one file of lattice folder i.
std::string LatticeFile(int i) {
  std::string name = "t";
  name += std::to_string(i);
  name += ".kdr";
  return name;
}

TEST(DirWalk, ALatticeOfLinksIsWalkedOnceAFolder) {
  constexpr int kLevels = 16;
  MemoryLister lister;
  for (int i = 0; i < kLevels; ++i) {
    const std::wstring name = L"L" + std::to_wstring(i);
    const std::wstring file = FromUtf8(LatticeFile(i));
    lister.Add(name, static_cast<std::uint64_t>(i + 1), {Dir(L"a"), Dir(L"b"), File(file.c_str())});
    lister.Link(name + L"\\a", L"L" + std::to_wstring(std::min(i + 1, kLevels - 1)));
    lister.Link(name + L"\\b", L"L" + std::to_wstring(std::min(i + 2, kLevels - 1)));
  }
  Recorder sink;
  DirWalk walker(lister, sink);
  walker.SetRecursive(true);
  walker.SetWalkLimit(0);
  Walk(walker, DirWalk::kModeFolders, L"L0");
  const std::size_t folderReports = sink.items.size();
  sink.items.clear();
  Walk(walker, DirWalk::kModeFiles, L"L0");
  // Every folder entered once: its two links and its one file reported once.
  EXPECT_EQ(folderReports, 2u * kLevels);
  std::multiset<std::string> files;
  for (const auto& item : sink.items) files.insert(item.substr(item.rfind('|') + 1));
  EXPECT_EQ(files.size(), static_cast<std::size_t>(kLevels));
  for (int i = 0; i < kLevels; ++i) EXPECT_EQ(files.count(LatticeFile(i)), 1u) << i;
  EXPECT_EQ(lister.read.size(), static_cast<std::size_t>(kLevels)) << "each folder read once for the pair";
}

// The second walk of a pair takes the first's listing of each folder that is
// still as it was; a folder changed since, everything below it, and folders
// whose stamps were too fresh to trust are read again.
TEST(DirWalkPair, TheSecondWalkReadsOnlyWhatCannotBeTrusted) {
  struct Case {
    const char* name;
    bool settled;  // the stamps as the first walk read them
    std::function<void(MemoryLister&)> between;
    std::vector<std::wstring> readAgain;
    std::vector<std::string> files;
  };
  const std::vector<std::string> kFiles = {"R\\A\\Inner||y.kdr", "R\\A||x.kdr", "R||b.kdr", "R||z.txt"};
  const std::vector<Case> cases = {
      {"nothing changed", true, [](MemoryLister&) {}, {}, kFiles},
      {"a folder changed",
       true,
       [](MemoryLister& lister) {
         lister.Change(L"R\\A", {File(L"x.kdr"), File(L"w.kdr"), Dir(L"Inner")});
       },
       {L"R\\A", L"R\\A\\Inner"},
       {"R\\A\\Inner||y.kdr", "R\\A||w.kdr", "R\\A||x.kdr", "R||b.kdr", "R||z.txt"}},
      {"the walked folder lost one",
       true,
       [](MemoryLister& lister) {
         lister.Change(L"R", {File(L"b.kdr"), Shortcut(L"c.lnk"), Dir(L"A")});
       },
       {L"R", L"R\\A", L"R\\A\\Inner"},
       {"R\\A\\Inner||y.kdr", "R\\A||x.kdr", "R||b.kdr"}},
      {"stamps too fresh to trust", false, [](MemoryLister&) {}, {L"R", L"R\\A", L"R\\A\\Inner", L"R\\Zed"}, kFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig rig;
    rig.lister.settled = c.settled;
    Walk(rig.walker, DirWalk::kModeFolders, L"R");
    const std::size_t first = rig.lister.read.size();
    c.between(rig.lister);
    rig.sink.items.clear();
    Walk(rig.walker, DirWalk::kModeFiles, L"R");
    EXPECT_EQ(rig.sink.items, c.files);
    EXPECT_EQ(
        std::vector<std::wstring>(rig.lister.read.begin() + static_cast<std::ptrdiff_t>(first), rig.lister.read.end()),
        c.readAgain);
  }
}

// Only the next walk at the same depth over the same folder string takes the
// listings, and nothing outlives it.
TEST(DirWalkPair, OnlyTheNextWalkOverTheSameFolderTakesTheListings) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::wstring>> walks;
    std::size_t readsOfR;
  };
  const Case cases[] = {
      {"a pair", {{2, L"R"}, {0, L"R"}}, 1},
      {"a third walk", {{2, L"R"}, {0, L"R"}, {0, L"R"}}, 2},
      {"another folder between", {{2, L"R"}, {2, L"R\\A"}, {0, L"R"}}, 2},
      {"another string for the folder", {{2, L"R"}, {0, L"R\\"}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig rig;
    for (const auto& [mode, folder] : c.walks) Walk(rig.walker, mode, folder);
    EXPECT_EQ(std::count(rig.lister.read.begin(), rig.lister.read.end(), L"R"),
              static_cast<std::ptrdiff_t>(c.readsOfR));
  }
}

TEST(DirWalk, WhatCannotBeReadIsPassedOver) {
  WalkRig rig;
  rig.lister.unreadable.insert(L"R\\A");
  Walk(rig.walker, DirWalk::kModeFolders, L"R");
  Walk(rig.walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R|A|", "R|c.lnk|", "R|Zed|", "R||b.kdr", "R||z.txt"}));
  rig.sink.items.clear();
  Walk(rig.walker, DirWalk::kModeFolders, L"Missing");
  EXPECT_TRUE(rig.sink.items.empty());
}

TEST(DirWalk, PatternsAndModes) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  };
  const Case cases[] = {
      {L"*.", L"Sub", true},    {L"*.", L"v1.2", true},     {L"*.*", L"notkdr", true},
      {L"*.*", L"a.kdr", true}, {L"*.KDR", L"a.kdr", true}, {L"*.kdr", L"notkdr", false},
      {L"a?c", L"abc", true},   {L"a?c", L"ac", false},     {L"*b*", L"abc", true},
      {L"", L"anything", true}, {L"x", L"xy", false},       {L"*.kdr", L"a.kdr.lnk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern) + " " + ToUtf8(c.name));
    EXPECT_EQ(DirWalk::Matches(c.pattern, c.name), c.matches);
  }
  WalkRig rig;
  std::wstring folder = L"R";
  rig.walker.Walk(0, L"*.kdr", folder);
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R\\A\\Inner||y.kdr", "R\\A||x.kdr", "R||b.kdr"}));
  try {
    rig.walker.Walk(1, L"*.*", folder);
    ADD_FAILURE() << "mode 1 walked";
  } catch (const Failure& f) {
    EXPECT_EQ(f.details().number, err::kInvalidProcedureCall);
  }
}

#if !defined(_WIN32)

namespace fs = std::filesystem;

// The native lister, and the Windows paths of the folders whose entries it
// handed out.
class CountingLister : public standins::FolderLister {
 public:
  explicit CountingLister(standins::FolderLister& inner) : m_Inner(inner) {}
  std::vector<std::wstring> read;

  std::optional<FolderListing> List(const std::wstring& folder, Admission& admission) noexcept override {
    return Count(folder, m_Inner.List(folder, admission));
  }
  std::optional<FolderListing> ListSubfolder(const FolderListing& parent, const FolderEntry& entry,
                                             const std::wstring& folder, Admission& admission) noexcept override {
    return Count(folder, m_Inner.ListSubfolder(parent, entry, folder, admission));
  }
  bool Unchanged(const std::wstring& folder, const FolderListing& listing) noexcept override {
    return m_Inner.Unchanged(folder, listing);
  }
  void SortByName(FolderListing& listing) override { m_Inner.SortByName(listing); }

 private:
  std::optional<FolderListing> Count(const std::wstring& folder, std::optional<FolderListing> listing) {
    if (listing) read.push_back(folder);
    return listing;
  }
  standins::FolderLister& m_Inner;
};

// D: is a temporary folder; the walker lists it through the native lister.
struct NativeWalkRig {
  TempFolder temp;
  native::NativePathMap paths;
  standins::NativeFolderLister native{paths};
  CountingLister lister{native};
  Recorder sink;
  DirWalk walker{lister, sink};
  NativeWalkRig() {
    paths.MapDrive(L'D', temp.path());
    walker.SetRecursive(true);
  }
  // The folder's times an hour back, as a library untouched for a while.
  void Age(const std::string& folder) const {
    fs::last_write_time(temp.path() / folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
};

TEST(DirWalkNative, LinksLeadingBackUpEndTheDescent) {
  NativeWalkRig rig;
  rig.temp.Folder("R/Sub");
  rig.temp.File("R/Sub/s.kdr");
  fs::create_directory_symlink(rig.temp.path() / "R", rig.temp.path() / "R/Loop");
  fs::create_directory_symlink("..", rig.temp.path() / "R/Sub/Back");
  rig.walker.SetWalkLimit(0);  // no limit: only the loop check stops it
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items,
            (std::vector<std::string>{"D:\\R|Loop|", "D:\\R|Sub|", "D:\\R\\Sub|Back|", "D:\\R\\Sub||s.kdr"}));
}

TEST(DirWalkNative, ALatticeOfLinksIsWalkedOnceAFolder) {
  constexpr int kLevels = 16;
  NativeWalkRig rig;
  for (int i = 0; i < kLevels; ++i) {
    const std::string level = "R/L" + std::to_string(i);
    rig.temp.File(level + "/" + LatticeFile(i));
    fs::create_directory_symlink("../L" + std::to_string(std::min(i + 1, kLevels - 1)), rig.temp.path() / level / "a");
    fs::create_directory_symlink("../L" + std::to_string(std::min(i + 2, kLevels - 1)), rig.temp.path() / level / "b");
    rig.Age(level);
  }
  rig.walker.SetWalkLimit(0);
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R\\L0");
  EXPECT_EQ(rig.sink.items.size(), 2u * kLevels) << "each folder's two links, once";
  rig.sink.items.clear();
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R\\L0");
  std::multiset<std::string> files;
  for (const auto& item : rig.sink.items) files.insert(item.substr(item.rfind('|') + 1));
  for (int i = 0; i < kLevels; ++i) EXPECT_EQ(files.count(LatticeFile(i)), 1u) << i;
  EXPECT_EQ(rig.lister.read.size(), static_cast<std::size_t>(kLevels)) << "each folder read once for the pair";
}

TEST(DirWalkNative, ThePairReadsAFolderOnceUnlessItChangedBetween) {
  NativeWalkRig rig;
  rig.temp.File("R/a.kdr");
  rig.temp.File("R/Sub/s.kdr");
  rig.Age("R/Sub");
  rig.Age("R");
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  rig.temp.File("R/Sub/new.kdr");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items,
            (std::vector<std::string>{"D:\\R|Sub|", "D:\\R||a.kdr", "D:\\R\\Sub||new.kdr", "D:\\R\\Sub||s.kdr"}));
  EXPECT_EQ(rig.lister.read, (std::vector<std::wstring>{L"D:\\R", L"D:\\R\\Sub", L"D:\\R\\Sub"}))
      << "the walked folder once; the one changed between the walks again";
}

// The second walk looks at the folders below the walked one from the
// walked one as the first walk found it: another folder in its place by the
// second walk (here a link to the library pointed elsewhere, the first
// folder left as it was) must show, and all below it be read afresh.
TEST(DirWalkNative, AWalkedFolderReplacedBetweenThePairIsReadAfreshWithAllBelow) {
  NativeWalkRig rig;
  for (const std::string library : {"A", "B"}) {
    rig.temp.File(library + "/Sub/" + library + ".kdr");
    rig.Age(library + "/Sub");
    rig.Age(library);
  }
  fs::create_directory_symlink("A", rig.temp.path() / "R");
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  fs::remove(rig.temp.path() / "R");
  fs::create_directory_symlink("B", rig.temp.path() / "R");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"D:\\R|Sub|", "D:\\R\\Sub||B.kdr"}));
  EXPECT_EQ(rig.lister.read, (std::vector<std::wstring>{L"D:\\R", L"D:\\R\\Sub", L"D:\\R", L"D:\\R\\Sub"}));
}

// Two file systems mounted side by side (tmpfs, as root), whose folders
// have the same inode numbers: each is walked, neither taken for the other.
TEST(DirWalkNative, FoldersOnTwoFileSystemsAreNeverOne) {
  NativeWalkRig rig;
  std::vector<std::string> mounted;
  for (const std::string name : {"One", "Two"}) {
    const fs::path at = rig.temp.path() / "R" / name;
    fs::create_directories(at);
    const std::string command = "mount -t tmpfs -o size=1m kdr-scratch '" + at.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) break;
    mounted.push_back(at.string());
    rig.temp.File("R/" + name + "/Inner/" + name + ".kdr");
  }
  const ScopeGuard unmount([&] {
    for (const auto& at : mounted) (void)std::system(("umount '" + at + "'").c_str());
  });
  if (mounted.size() != 2) GTEST_SKIP() << "no file system can be mounted here";
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"D:\\R|One|", "D:\\R\\One|Inner|", "D:\\R|Two|",
                                                      "D:\\R\\Two|Inner|", "D:\\R\\One\\Inner||One.kdr",
                                                      "D:\\R\\Two\\Inner||Two.kdr"}));
}

// A folder changed between the walks and its modification time put back
// is read afresh: its change time cannot be put back.
TEST(DirWalkNative, AFolderChangedWithItsTimePutBackIsReadAfresh) {
  NativeWalkRig rig;
  rig.temp.File("R/Sub/s.kdr");
  rig.Age("R/Sub");
  rig.Age("R");
  const auto written = fs::last_write_time(rig.temp.path() / "R/Sub");
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  rig.temp.File("R/Sub/new.kdr");
  fs::last_write_time(rig.temp.path() / "R/Sub", written);
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items,
            (std::vector<std::string>{"D:\\R|Sub|", "D:\\R\\Sub||new.kdr", "D:\\R\\Sub||s.kdr"}));
}

TEST(DirWalkNative, ShortcutsToFoldersAreFolderNamesAndOthersFileNames) {
  NativeWalkRig rig;
  rig.temp.Folder("R");
  rig.temp.Folder("Target/Inner");
  rig.temp.File("R/a.kdr");
  rig.temp.File("R/plain.lnk", "not a shortcut");
  native::WriteStandInShortcut(rig.temp.path() / "R/Folder.LNK", L"D:\\Target");
  native::WriteStandInShortcut(rig.temp.path() / "R/File.lnk", L"D:\\R\\a.kdr");
  native::WriteStandInShortcut(rig.temp.path() / "R/Gone.lnk", L"D:\\Missing");
  fs::create_symlink(rig.temp.path() / "nowhere", rig.temp.path() / "R/dangling");
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  // The walker never goes into a shortcut's target: the browser does that.
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"D:\\R|Folder.LNK|", "D:\\R||a.kdr", "D:\\R||File.lnk",
                                                      "D:\\R||Gone.lnk", "D:\\R||plain.lnk"}));
}

// Names are read as UTF-8: one beyond ASCII comes as its characters, and
// its folder is entered like any other.
TEST(DirWalkNative, NamesBeyondAsciiComeAsTheirCharacters) {
  NativeWalkRig rig;
  // The execution character set is UTF-8: these are the names' bytes.
  const std::string folder = "Gr\u00f6\u00dfe", inside = "\u00dcbersicht.kdr", file = "\u65e5\u672c.kdr";
  rig.temp.File("R/" + folder + "/" + inside);
  rig.temp.File("R/" + file);
  rig.temp.File("R/plain.kdr");
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"D:\\R|" + folder + "|", "D:\\R\\" + folder + "||" + inside,
                                                      "D:\\R||plain.kdr", "D:\\R||" + file}));
}

TEST(DirWalkNative, AnUnreadableFolderIsPassedOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  NativeWalkRig rig;
  rig.temp.File("R/Locked/hidden.kdr");
  rig.temp.File("R/Open/seen.kdr");
  fs::permissions(rig.temp.path() / "R/Locked", fs::perms::none);
  Walk(rig.walker, DirWalk::kModeFolders, L"D:\\R");
  Walk(rig.walker, DirWalk::kModeFiles, L"D:\\R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"D:\\R|Locked|", "D:\\R|Open|", "D:\\R\\Open||seen.kdr"}));
}

#endif

}  // namespace
}  // namespace kdr::test
