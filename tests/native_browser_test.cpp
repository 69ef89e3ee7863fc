// The template tree filled from real folders: the walker stand-in over the
// native OS layer, with stand-in shortcut files.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include "base/native/NativePathMap.h"
#include "base/native/StandInShortcut.h"
#include "browser/native/NativeShell.h"
#include "fakes/StandInWalker.h"
#include "fakes/TempFolder.h"
#include "fakes/TemplateBrowserRig.h"
#include "standins/dirwalk/native/NativeFolderLister.h"

namespace kdr::test {
namespace {

// The locations that failure reports carry. The shortcut test compares them in the order in which
// the reports came.
const std::wstring kWithLink = L"kdrFileNew.FFileNew PopulateTreeViewWithLink";
const std::wstring kResolve = L"kdrFileNew.FFileNew ResolveLink";

// D: and E: are temporary folders; the browser walks them with the real
// walker.
struct FolderRig : TemplateBrowserRig {
  // Members are built in the order declared, and shells and lister are both made from paths, so
  // paths has to stand before them.
  TempFolder temp;
  native::NativePathMap paths;
  browser::native::NativeShellFactory shells{paths};
  standins::NativeFolderLister lister{paths};

  FolderRig() {
    paths.MapDrive(L'D', temp.Folder("d"));
    paths.MapDrive(L'E', temp.Folder("e"));
    // The walker is made when the host is asked for one, with the lister reached through this. The
    // rig must therefore stay where it was built while walks can still start.
    host.makeWalker = [this](host::WalkerEvents& events) { return std::make_unique<StandInWalker>(lister, events); };
  }
  // file is a path below the temporary folder, such as d/T/Up.lnk, while target is a Windows path
  // such as D:\T.
  void Shortcut(const std::string& file, const std::wstring& target) {
    native::WriteStandInShortcut(temp.path() / file, target);
  }
  // As Activate does: recursion on, then the root filled.
  browser::TemplateBrowser& Fill(const std::wstring& root = L"D:\\T") {
    // Make hands appExtension over together with the native shells, so a test that needs an
    // extension sets it before it calls Fill.
    auto& b = Make(&shells);
    b.DirWalk1().SetRecursive(true);
    b.PopulateTreeView(root, L"Templates");
    return b;
  }
};

void MakeExample(FolderRig& rig) {
  rig.temp.File("d/T/a.kdr");
  rig.temp.File("d/T/B.KDR");
  rig.temp.File("d/T/c.txt");
  rig.temp.File("d/T/Sub/d.kdr");
}

TEST(BrowserFolders, TheExampleFolder) {
  struct Case {
    const wchar_t* appExtension;
    bool withTxt;
  };
  // The extension is compared without regard to case, so TxT lets c.txt in, but it must be the
  // whole extension without its dot: .txt and xt let in nothing more.
  for (const Case& c :
       {Case{L"", false}, Case{L"txt", true}, Case{L"TxT", true}, Case{L".txt", false}, Case{L"xt", false}}) {
    SCOPED_TRACE(ToUtf8(c.appExtension));
    FolderRig rig;
    MakeExample(rig);
    rig.appExtension = c.appExtension;
    rig.Fill();
    // Under the root the folder comes first, then the files, and what lies in Sub follows after
    // all of these.
    std::vector<std::string> expected = {"1 0 D:\\T | Templates | 1", "2 1 D:\\T\\Sub | Sub | 1",
                                         "3 1 D:\\T\\a.kdr | a.kdr | 3", "4 1 D:\\T\\B.KDR | B.KDR | 3"};
    if (c.withTxt) expected.push_back("5 1 D:\\T\\c.txt | c.txt | 3");
    // The index of d.kdr is the next one free: 5 after the four fixed nodes, 6 when c.txt has
    // taken 5.
    expected.push_back(std::to_string(expected.size() + 1) + " 2 D:\\T\\Sub\\d.kdr | d.kdr | 3");
    EXPECT_EQ(rig.tree(), expected);
    // Indexes count from 1, so Item(1) is the root. Filling the tree leaves it closed.
    EXPECT_FALSE(rig.nodes().Item(1).Expanded());
    EXPECT_TRUE(rig.sink.reports.empty());
  }
}

TEST(BrowserFolders, NamesEndingInTheLettersCountWithoutADot) {
  FolderRig rig;
  // notkdr has no dot at all and still counts, as its last letters match; kdr.bak holds the same
  // letters at the front and is left out. The dot in v1.2 does not make that folder a file.
  rig.temp.File("d/T/notkdr");
  rig.temp.File("d/T/kdr.bak");
  rig.temp.Folder("d/T/v1.2");
  rig.Fill();
  EXPECT_EQ(rig.tree(), (std::vector<std::string>{"1 0 D:\\T | Templates | 1", "2 1 D:\\T\\v1.2 | v1.2 | 1",
                                                  "3 1 D:\\T\\notkdr | notkdr | 3"}));
}

TEST(BrowserFolders, TemplateAndFolderShortcuts) {
  FolderRig rig;
  rig.temp.File("d/T/a.kdr");
  rig.temp.File("d/Else/Report.kdr");
  rig.temp.File("e/Shared/s.kdr");
  rig.temp.File("e/Shared/Deep/d2.kdr");
  // A shortcut's node has the target's path as its key. E:\Shared becomes node 2 with its own
  // subtree below it, although it lies on another drive.
  rig.Shortcut("d/T/Report.kdr.lnk", L"D:\\Else\\Report.kdr");
  rig.Shortcut("d/T/Shared.lnk", L"E:\\Shared");
  rig.Shortcut("d/T/Shared2.lnk", L"E:\\Shared");  // the same folder again
  rig.Shortcut("d/T/Up.lnk", L"D:\\T");            // an ancestor
  rig.temp.File("d/T/Broken.lnk", "no shortcut");
  rig.Fill();

  // Shared2 and Up add no node, because their targets E:\Shared and D:\T are in the tree already.
  // The unreadable shortcut does get a node, with its name less .lnk as the text.
  EXPECT_EQ(rig.tree(), (std::vector<std::string>{
                            "1 0 D:\\T | Templates | 1",
                            "2 1 E:\\Shared | Shared | 1",
                            "3 2 E:\\Shared\\Deep | Deep | 1",
                            "4 3 E:\\Shared\\Deep\\d2.kdr | d2.kdr | 3",
                            "5 2 E:\\Shared\\s.kdr | s.kdr | 3",
                            "6 1 D:\\T\\a.kdr | a.kdr | 3",
                            "7 1  | Broken | 3",  // unresolved: an empty key
                            "8 1 D:\\Else\\Report.kdr | Report.kdr | 3",
                        }));
  EXPECT_FALSE(rig.nodes().Item(2).Expanded());
  // The two folder links that were turned away report from kWithLink, the broken file from
  // kResolve.
  EXPECT_EQ(rig.sink.Locations(), (std::vector<std::wstring>{kWithLink, kWithLink, kResolve}));
}

TEST(BrowserFolders, ALinkBackUpInsideTheTreeEnds) {
  FolderRig rig;
  rig.temp.File("d/T/Sub/s.kdr");
  // Loop leads from Sub back to T, so a walk that followed it without end would go on through
  // Sub\Loop\Sub\Loop.
  std::filesystem::create_directory_symlink(rig.temp.path() / "d/T", rig.temp.path() / "d/T/Sub/Loop");
  rig.Fill();
  // Loop is shown as a folder under its own path, not that of its target, and nothing is listed
  // below it.
  EXPECT_EQ(rig.tree(),
            (std::vector<std::string>{"1 0 D:\\T | Templates | 1", "2 1 D:\\T\\Sub | Sub | 1",
                                      "3 2 D:\\T\\Sub\\Loop | Loop | 1", "4 2 D:\\T\\Sub\\s.kdr | s.kdr | 3"}));
}

TEST(BrowserFolders, SelectingTheStoredTemplateOpensItsFolders) {
  FolderRig rig;
  MakeExample(rig);
  auto& b = rig.Fill();
  browser::Node* found = b.SelectNode(L"D:\\T\\Sub\\d.kdr");
  // The images are checked after both calls: SelectNode finds the node by its key, and ReSetGUI
  // then works on the node that has become current.
  b.ReSetGUI(b.CurrentNode());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(b.CurrentNode(), found);
  // The parent is Sub and the root is D:\T, so the whole chain above the template must show the
  // open folder.
  EXPECT_EQ(found->Parent()->Image(), browser::kImageOpenFolder);
  EXPECT_EQ(found->Root().Image(), browser::kImageOpenFolder);
  EXPECT_TRUE(rig.buttons.Both(true));
  // A double click on a template runs the OK callback handed over in Make, which counts in okRuns.
  b.TreeView1_DblClick();
  EXPECT_EQ(rig.okRuns, 1);
}

}  // namespace
}  // namespace kdr::test
#endif
