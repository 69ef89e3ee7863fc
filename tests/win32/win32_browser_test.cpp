// The browser's Windows adapter against the real platform: shortcut files
// resolved through the core code that uses them.
#include <gtest/gtest.h>

#include "base/win32/WinApi.h"

#include <string>
#include <vector>

#include "base/win32/Com.h"
#include "browser/ResolveLink.h"
#include "browser/win32/Win32Browser.h"
#include "fakes/RecordingSink.h"
#include "fakes/ShellLinks.h"
#include "tests/win32/support/AdapterTestSupport.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test {
namespace {

using adapters::FitsCodePage;
using adapters::kJapaneseFile;
using adapters::kJapaneseFolder;
using adapters::Narrow;
using adapters::TempDir;
using browser::win32::Win32ShellFactory;
using kdr::win32::ComApartment;
using winsupport::MakeShortcut;

constexpr wchar_t kResolveLinkLocation[] = L"kdrFileNew.FFileNew ResolveLink";

// ---------------------------------------------------------------------------
// Shortcuts

// Each case without and within a reuse scope (a fill's): what each call
// gives and reports is the same.
class Win32OsShell : public ::testing::TestWithParam<bool> {
 protected:
  ComApartment com;
  TempDir dir;
  Win32ShellFactory shells;
  std::shared_ptr<void> fill = GetParam() ? shells.Reuse() : nullptr;
  RecordingSink sink;
};
INSTANTIATE_TEST_SUITE_P(OnItsOwnAndInAFill, Win32OsShell, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "InAFill" : "OnItsOwn");
                         });

TEST_P(Win32OsShell, ShortcutsGiveTheirStoredTargets) {
  const std::wstring file = dir.File(L"Targets\\Letter.kdr");
  const std::wstring folder = dir.Folder(L"Targets\\Office");
  dir.Folder(L"Links");
  struct Case {
    std::wstring link;
    std::wstring target;
  };
  std::vector<Case> cases = {
      {L"Links\\Letter.kdr.lnk", file},
      {L"Links\\Office.lnk", folder},
      {L"Links\\Gone.lnk", dir.File(L"Targets\\Gone.kdr")},  // its target removed below
  };
  // Wine keeps a shortcut's target in the system code page only: names
  // beyond ASCII survive where that page holds them (a Japanese one under
  // LC_ALL=ja_JP.UTF-8).
  const std::wstring wider[] = {L"Mod\u00e8les\\Gr\u00f6\u00dfe.kdr",
                                std::wstring(kJapaneseFolder) + L"\\" + kJapaneseFile};
  for (const std::wstring& name : wider) {
    if (FitsCodePage(name)) cases.push_back({L"Links\\" + name.substr(name.find(L'\\') + 1) + L".LNK", dir.File(name)});
  }
  for (const Case& c : cases) MakeShortcut(dir / c.link, c.target);
  ASSERT_TRUE(::DeleteFileW(cases[2].target.c_str()));

  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.link));
    EXPECT_EQ(browser::ResolveLink(sink, shells, dir / c.link), c.target);
  }
  EXPECT_TRUE(sink.reports.empty());
}

TEST_P(Win32OsShell, AFileThatOnlyLooksLikeAShortcutGivesNothingAndOneReport) {
  const std::wstring fake = dir.File(L"x.lnk", "this is no shortcut");
  EXPECT_EQ(browser::ResolveLink(sink, shells, fake), L"");
  ASSERT_EQ(sink.Locations(), std::vector<std::wstring>{kResolveLinkLocation});
  EXPECT_NE(sink.reports[0].failure.number, 0);
}

// Each would take the process down inside the platform's shortcut parser.
TEST_P(Win32OsShell, AShortcutThatTheStrictReaderRefusesIsAFailureOfTheResolution) {
  for (const auto& hostile : HostileShortcuts()) {
    SCOPED_TRACE(hostile.name);
    RecordingSink one;
    const std::wstring link = dir.File(L"Evil.kdr.lnk", std::string(hostile.bytes.begin(), hostile.bytes.end()));
    EXPECT_EQ(browser::ResolveLink(one, shells, link), L"");
    ASSERT_EQ(one.Locations(), std::vector<std::wstring>{kResolveLinkLocation});
    EXPECT_EQ(one.reports[0].failure.number, err::kInvalidFileFormat);
  }
}

TEST_P(Win32OsShell, AMissingFolderOrItemGivesNothingWithoutAReport) {
  MakeShortcut(dir / L"Real.lnk", dir.File(L"a.kdr"));
  const std::wstring cases[] = {
      dir / L"Missing\\Real.lnk",  // no such folder
      dir / L"Absent.lnk",         // no such item
      dir.path() + L"\\",          // an empty name part
      L"Real.lnk",                 // no folder part at all
  };
  for (const std::wstring& link : cases) {
    SCOPED_TRACE(Narrow(link));
    EXPECT_EQ(browser::ResolveLink(sink, shells, link), L"");
  }
  EXPECT_TRUE(sink.reports.empty());
}

// Side by side in one folder, as a fill meets them: a shortcut gone, and a
// file that only looks like one, after others were read from the folder.
TEST_P(Win32OsShell, ShortcutsSideBySideGiveWhatEachWouldAlone) {
  const std::wstring target = dir.File(L"a.kdr");
  for (const wchar_t* name : {L"One.lnk", L"Two.lnk", L"Gone.lnk"}) MakeShortcut(dir / name, target);
  dir.File(L"Fake.lnk", "this is no shortcut");
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"One.lnk"), target);
  ASSERT_TRUE(::DeleteFileW((dir / L"Gone.lnk").c_str()));
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"Gone.lnk"), L"");
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"Two.lnk"), target);
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"Fake.lnk"), L"");
  ASSERT_EQ(sink.Locations(), std::vector<std::wstring>{kResolveLinkLocation});
  // The same report as the file gives on its own.
  RecordingSink alone;
  Win32ShellFactory fresh;
  EXPECT_EQ(browser::ResolveLink(alone, fresh, dir / L"Fake.lnk"), L"");
  ASSERT_EQ(alone.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].failure.number, alone.reports[0].failure.number);
  EXPECT_EQ(sink.reports[0].failure.description, alone.reports[0].failure.description);
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"One.lnk"), target) << "and the next still resolves";
}

}  // namespace
}  // namespace kdr::test
