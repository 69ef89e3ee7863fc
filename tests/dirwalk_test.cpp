// The directory walker stand-in: what it reports and in which order, nested
// walks, its limit, links leading back up and folders it cannot read; first
// over an in-memory listing, then over real folders.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "base/Failure.h"
#include "base/Text.h"
#include "standins/dirwalk/DirWalk.h"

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
using standins::FolderListing;

FolderEntry Dir(const wchar_t* name) { return {name, true, false}; }
FolderEntry File(const wchar_t* name) { return {name, false, false}; }
FolderEntry Shortcut(const wchar_t* name) { return {name, false, true}; }

// Folders by path; repeated and trailing backslashes are ignored in lookups,
// as a file system does.
class MemoryLister : public standins::FolderLister {
 public:
  void Add(const std::wstring& path, std::uint64_t id, std::vector<FolderEntry> entries) {
    m_Folders[Norm(path)] = FolderListing{{1, id}, std::move(entries)};
  }
  std::set<std::wstring> unreadable;
  std::vector<std::wstring> listed;

  std::optional<FolderListing> List(const std::wstring& folder) noexcept override {
    listed.push_back(folder);
    const auto it = m_Folders.find(Norm(folder));
    if (it == m_Folders.end() || unreadable.count(Norm(folder))) return std::nullopt;
    return it->second;
  }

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
  std::map<std::wstring, FolderListing> m_Folders;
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

TEST(DirWalk, WithoutRecursionOnlyTheFolderItself) {
  WalkRig rig;
  rig.walker.SetRecursive(false);
  Walk(rig.walker, DirWalk::kModeFolders, L"R");
  Walk(rig.walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(rig.sink.items, (std::vector<std::string>{"R|A|", "R|c.lnk|", "R|Zed|", "R||b.kdr", "R||z.txt"}));
  EXPECT_EQ(rig.lister.listed, (std::vector<std::wstring>{L"R", L"R"}));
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

TEST(DirWalk, AFolderMetAgainOnItsOwnPathIsReportedButNotEntered) {
  MemoryLister lister;
  lister.Add(L"R", 1, {Dir(L"A"), Dir(L"X"), Dir(L"Y")});
  lister.Add(L"R\\A", 2, {Dir(L"Back"), File(L"a.kdr")});
  lister.Add(L"R\\A\\Back", 1, {Dir(L"A")});  // R again, through a link
  lister.Add(L"R\\X", 7, {File(L"t.kdr")});   // one folder reached twice, side by side
  lister.Add(L"R\\Y", 7, {File(L"t.kdr")});
  Recorder sink;
  DirWalk walker(lister, sink);
  walker.SetRecursive(true);
  Walk(walker, DirWalk::kModeFolders, L"R");
  Walk(walker, DirWalk::kModeFiles, L"R");
  EXPECT_EQ(sink.items, (std::vector<std::string>{"R|A|", "R\\A|Back|", "R|X|", "R|Y|", "R\\A||a.kdr", "R\\X||t.kdr",
                                                  "R\\Y||t.kdr"}));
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

// D: is a temporary folder; the walker lists it through the native lister.
struct NativeWalkRig {
  TempFolder temp;
  native::NativePathMap paths;
  standins::NativeFolderLister lister{paths};
  Recorder sink;
  DirWalk walker{lister, sink};
  NativeWalkRig() {
    paths.MapDrive(L'D', temp.path());
    walker.SetRecursive(true);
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
