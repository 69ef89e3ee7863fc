// The native OS layer: drive mapping, the folder test, the safe copy and the
// stand-in shortcut files.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "base/native/NativePathMap.h"
#include "base/native/StandInShortcut.h"
#include "browser/ResolveLink.h"
#include "browser/native/NativeShell.h"
#include "dialog/ValidatePath.h"
#include "dialog/native/NativeFileSystem.h"
#include "fakes/RecordingSink.h"
#include "fakes/TempFolder.h"

namespace kdr::test {
namespace {

namespace fs = std::filesystem;
using browser::native::NativeShellFactory;
using dialog::native::NativeFileSystem;
using native::NativePathMap;

// One temporary folder plays drive D, and no other letter is mapped, so E: and Q: serve the tests
// as drives that do not exist. files and shells are built from paths, which is why it is declared
// ahead of them.
struct NativeRig {
  TempFolder temp;
  NativePathMap paths;
  NativeFileSystem files{paths};
  NativeShellFactory shells{paths};
  RecordingSink sink;
  NativeRig() {
    // The letter is mapped in lower case while most paths below write D:, so the lookup must not
    // depend on its case.
    paths.MapDrive(L'd', temp.path() / "drive");
    temp.Folder("drive");
  }
  fs::path drive() const { return temp.path() / "drive"; }

  // Gives the number of the failure, or 0 when the copy went through. Any exception that is not a
  // Failure escapes and fails the test.
  std::int32_t CopyFails(const std::wstring& source, const std::wstring& target) {
    try {
      files.CopyFile(source, target);
      return 0;
    } catch (const Failure& f) {
      return f.details().number;
    }
  }
  // Anything left in the folder but the names given.
  std::vector<std::string> Others(const fs::path& folder, std::set<std::string> expected) const {
    // Only the folder's direct entries are looked at, and an expected name that is missing goes
    // unnoticed. The tests use it to find leftovers of a copy and check the expected files by
    // reading them.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (!expected.count(e.path().filename().string())) out.push_back(e.path().filename().string());
    }
    return out;
  }
};

TEST(NativeOs, WindowsPathsMapOntoTheDrivesFolder) {
  NativeRig rig;
  rig.temp.File("drive/Templates/a.kdr");
  const fs::path d = rig.drive();
  struct Case {
    const wchar_t* path;
    // No value means that the path has no place in the native file system.
    std::optional<fs::path> mapped;
  };
  // The dots are worked out on the text alone: x does not exist, yet x\.. cancels out. A doubled
  // backslash counts as one, and a step up from the drive's root stays there, so D:\..\..\etc ends
  // at etc in the drive's folder. Names become UTF-8 on disk; that literal is split before its
  // last e, which would otherwise be read as one more hex digit of \x9f.
  const Case cases[] = {
      {L"D:\\Templates\\a.kdr", d / "Templates/a.kdr"},
      {L"d:\\templates\\A.KDR", d / "Templates/a.kdr"},      // found without regard to case
      {L"D:\\Templates\\New.kdr", d / "Templates/New.kdr"},  // a missing name keeps its case
      {L"D:", d},
      {L"D:\\", d},
      {L"D:\\Templates\\\\a.kdr", d / "Templates/a.kdr"},
      {L"D:\\.\\Templates\\x\\..\\a.kdr", d / "Templates/a.kdr"},
      {L"D:\\..\\..\\etc", d / "etc"},  // never above the drive
      {L"D:\\Gr\u00f6\u00dfe", d / "Gr\xc3\xb6\xc3\x9f"
                                   "e"},
      {L"C:\\Templates", std::nullopt},  // not mapped
      {L"D:Templates", std::nullopt},    // drive-relative
      {L"\\\\server\\share", std::nullopt},
      {L"Templates\\a.kdr", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(rig.paths.ToNative(c.path), c.mapped);
  }
}

TEST(NativeOs, FolderExistsOnlyForAFolder) {
  NativeRig rig;
  rig.temp.File("drive/T/a.kdr");
  // A link to a folder counts as a folder, so the test follows links.
  fs::create_directory_symlink(rig.drive() / "T", rig.drive() / "Link");
  struct Case {
    const wchar_t* path;
    bool exists;
  };
  // A path that runs on through a file, an unmapped drive and an empty path all give a plain
  // false, not an exception.
  for (const Case& c :
       {Case{L"D:\\T", true}, Case{L"D:\\Link", true}, Case{L"D:\\T\\a.kdr", false}, Case{L"D:\\T\\a.kdr\\x", false},
        Case{L"D:\\Missing", false}, Case{L"E:\\T", false}, Case{L"", false}}) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(rig.files.FolderExists(c.path), c.exists);
  }
  // Through the path service: cleaned, and "" for what is no folder.
  EXPECT_EQ(dialog::ValidatePath(rig.sink, rig.files, L" D:\\T\\ "), L"D:\\T");
  // A file is turned down with an empty string alone; the sink must stay empty.
  EXPECT_EQ(dialog::ValidatePath(rig.sink, rig.files, L"D:\\T\\a.kdr"), L"");
  EXPECT_TRUE(rig.sink.reports.empty());
}

TEST(NativeOs, CopyReplacesTheTargetWhole) {
  NativeRig rig;
  rig.temp.File("drive/T/Sub/b.kdr", "new template");
  rig.temp.File("drive/T/normal.kdr", "old default");
  // The target exists here with other content, which must be gone completely afterwards.
  rig.files.CopyFile(L"D:\\T\\Sub\\b.kdr", L"D:\\T\\normal.kdr");
  EXPECT_EQ(ReadWhole(rig.drive() / "T/normal.kdr"), "new template");
  // The source keeps its content: this is a copy, not a move.
  EXPECT_EQ(ReadWhole(rig.drive() / "T/Sub/b.kdr"), "new template");
  rig.files.CopyFile(L"D:\\T\\Sub\\b.kdr", L"D:\\T\\Sub\\fresh.kdr");  // no target yet
  EXPECT_EQ(ReadWhole(rig.drive() / "T/Sub/fresh.kdr"), "new template");
  EXPECT_TRUE(rig.Others(rig.drive() / "T", {"Sub", "normal.kdr"}).empty());  // no temporary left
}

TEST(NativeOs, AFailedCopyLeavesTheTargetAsItWas) {
  NativeRig rig;
  rig.temp.File("drive/T/normal.kdr", "the default");
  rig.temp.File("drive/T/a.kdr", "a template");
  // This makes a folder that is itself named normal.kdr, with a file in it to show that the folder
  // survives.
  rig.temp.File("drive/T/Busy/normal.kdr/keep", "inside");  // a folder where the file should go
  // Gives one file two names, so that source and target differ as text but are the same file.
  fs::create_symlink(rig.drive() / "T/normal.kdr", rig.drive() / "T/alias.kdr");
  struct Case {
    const char* what;
    const wchar_t* source;
    const wchar_t* target;
    std::int32_t number;
  };
  // The number tells which side failed. A file copied onto itself is refused as permission denied,
  // even when another case or a link hides that both are one file. A source that cannot be read as
  // a file, a folder included, is file not found. A target that cannot be placed is a path or file
  // access error.
  const Case cases[] = {
      {"onto itself", L"D:\\T\\normal.kdr", L"D:\\T\\normal.kdr", err::kPermissionDenied},
      {"onto itself by another case", L"D:\\T\\normal.kdr", L"D:\\t\\NORMAL.KDR", err::kPermissionDenied},
      {"onto itself through a link", L"D:\\T\\alias.kdr", L"D:\\T\\normal.kdr", err::kPermissionDenied},
      {"missing source", L"D:\\T\\gone.kdr", L"D:\\T\\normal.kdr", err::kFileNotFound},
      {"source is a folder", L"D:\\T\\Busy", L"D:\\T\\normal.kdr", err::kFileNotFound},
      {"source on no drive", L"Q:\\a.kdr", L"D:\\T\\normal.kdr", err::kFileNotFound},
      {"target folder missing", L"D:\\T\\a.kdr", L"D:\\T\\Nowhere\\normal.kdr", err::kPathFileAccessError},
      {"target is a folder", L"D:\\T\\a.kdr", L"D:\\T\\Busy\\normal.kdr", err::kPathFileAccessError},
      {"target on no drive", L"D:\\T\\a.kdr", L"Q:\\normal.kdr", err::kPathFileAccessError},
  };
  // All cases share one rig, so the files are checked after each copy. Damage then shows under the
  // case that did it and does not spoil the ones after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rig.CopyFails(c.source, c.target), c.number);
    EXPECT_EQ(ReadWhole(rig.drive() / "T/normal.kdr"), "the default");
    EXPECT_EQ(ReadWhole(rig.drive() / "T/Busy/normal.kdr/keep"), "inside");
    // Both folders are searched, since a temporary could be left beside either target.
    EXPECT_TRUE(rig.Others(rig.drive() / "T", {"normal.kdr", "a.kdr", "Busy", "alias.kdr"}).empty());
    EXPECT_TRUE(rig.Others(rig.drive() / "T/Busy", {"normal.kdr"}).empty());
  }
}

TEST(NativeOs, AReadOnlyTargetIsRefusedAndStaysWhole) {
  NativeRig rig;
  rig.temp.File("drive/T/a.kdr", "a template");
  rig.temp.File("drive/T/normal.kdr", "the default");
  // The second target reaches the same read-only file through a link.
  fs::create_symlink(rig.drive() / "T/normal.kdr", rig.drive() / "T/alias.kdr");
  // Without an option, permissions() replaces the whole mode, so nobody keeps the right to write.
  // On POSIX, putting a new file in place of an old one needs write permission on the folder, not
  // on the old file, so the copy has to heed the target's own mode.
  fs::permissions(rig.drive() / "T/normal.kdr", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const wchar_t* target : {L"D:\\T\\normal.kdr", L"D:\\T\\alias.kdr"}) {
    SCOPED_TRACE(ToUtf8(target));
    EXPECT_EQ(rig.CopyFails(L"D:\\T\\a.kdr", target), err::kPermissionDenied);
    EXPECT_EQ(ReadWhole(rig.drive() / "T/normal.kdr"), "the default");
    // The link must still be a link; a copy that put a file under the link's own name would have
    // replaced it.
    EXPECT_TRUE(fs::is_symlink(rig.drive() / "T/alias.kdr"));
    EXPECT_TRUE(rig.Others(rig.drive() / "T", {"a.kdr", "normal.kdr", "alias.kdr"}).empty());
  }
  // Writable again, it is replaced as any target is.
  fs::permissions(rig.drive() / "T/normal.kdr", fs::perms::owner_write, fs::perm_options::add);
  rig.files.CopyFile(L"D:\\T\\a.kdr", L"D:\\T\\normal.kdr");
  EXPECT_EQ(ReadWhole(rig.drive() / "T/normal.kdr"), "a template");
}

TEST(NativeOs, ACopyIntoAFolderWithoutWritePermissionIsRefused) {
  // The superuser may write whatever the mode says, so the copy would succeed there and the test
  // would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  NativeRig rig;
  rig.temp.File("drive/T/a.kdr", "a template");
  rig.temp.File("drive/Locked/normal.kdr", "the default");
  // Reading and entering stay allowed, so the old content can be checked below, but no file can be
  // created in the folder.
  fs::permissions(rig.drive() / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
  // This is permission denied, unlike a missing target folder, which gives a path or file access
  // error.
  EXPECT_EQ(rig.CopyFails(L"D:\\T\\a.kdr", L"D:\\Locked\\normal.kdr"), err::kPermissionDenied);
  EXPECT_EQ(ReadWhole(rig.drive() / "Locked/normal.kdr"), "the default");
}

TEST(NativeOs, StandInShortcutsResolveThroughThePathService) {
  NativeRig rig;
  rig.temp.Folder("drive/T");
  // E: is not mapped in this rig. Resolving gives back the stored target as text and does not ask
  // whether it exists.
  native::WriteStandInShortcut(rig.drive() / "T/Report.kdr.lnk", L"E:\\Gr\u00f6\u00dfe\\Report.kdr");
  native::WriteStandInShortcut(rig.drive() / "T/Shared.lnk", L"E:\\Shared");
  rig.temp.File("drive/T/fake.lnk", "KDRLINX\nD:\\T");
  rig.temp.File("drive/T/empty.lnk", "");
  rig.temp.Folder("drive/T/Folder.lnk");
  struct Case {
    const wchar_t* link;
    const wchar_t* target;
    bool reported;
  };
  // There are three outcomes: a real shortcut gives its target, an item that exists but is no
  // shortcut gives an empty string and one report, and a link that cannot be found gives an empty
  // string in silence. The second case also shows that the link's own name is found without regard
  // to case.
  const Case cases[] = {
      {L"D:\\T\\Report.kdr.lnk", L"E:\\Gr\u00f6\u00dfe\\Report.kdr", false},
      {L"D:\\t\\shared.LNK", L"E:\\Shared", false},
      {L"D:\\T\\fake.lnk", L"", true},  // only looks like one
      {L"D:\\T\\empty.lnk", L"", true},
      {L"D:\\T\\Folder.lnk", L"", true},  // a folder is no shortcut either
      {L"D:\\T\\gone.lnk", L"", false},   // no such item
      {L"D:\\Gone\\x.lnk", L"", false},   // no such folder
      {L"Q:\\T\\x.lnk", L"", false},      // no such drive
      {L"x.lnk", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.link));
    // A fresh sink for each case keeps the count of reports from carrying over.
    RecordingSink sink;
    EXPECT_EQ(browser::ResolveLink(sink, rig.shells, c.link), c.target);
    EXPECT_EQ(sink.reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(sink.reports[0].failure.number, err::kUnspecified);
    }
  }
}

}  // namespace
}  // namespace kdr::test
#endif
