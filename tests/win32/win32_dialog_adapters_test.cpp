// The dialog's Windows adapters against the real platform: the folder test,
// the safe copy of Set as Default, and the desktop calls (window order, the
// wait cursor, Help), each through the core code that uses them.
#include <gtest/gtest.h>

#include "base/win32/WinApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "dialog/ValidatePath.h"
#include "dialog/win32/Win32Desktop.h"
#include "dialog/win32/Win32FileSystem.h"
#include "fakes/RecordingSink.h"
#include "tests/win32/support/AdapterTestSupport.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test {
namespace {

using adapters::FitsCodePage;
using adapters::kJapaneseFile;
using adapters::kJapaneseFolder;
using adapters::Narrow;
using adapters::ReadBytes;
using adapters::TempDir;
using adapters::TestWindow;
using adapters::WriteBytes;
using dialog::win32::Win32FileSystem;
using kdr::win32::ComApartment;
using kdr::win32::ComPtr;
using kdr::win32::UniqueKernelHandle;
using kdr::win32::UniqueWindow;
using winsupport::ExecutableFolder;

// The folder test through the Scripting Runtime.
class Win32OsFolders : public ::testing::Test {
 protected:
  ComApartment com;
  TempDir dir;
  RecordingSink sink;
};

TEST_F(Win32OsFolders, OnlyAnExistingFolderPasses) {
  Win32FileSystem files;
  const std::wstring folder = dir.Folder(L"Templates");
  const std::wstring japanese = dir.Folder(kJapaneseFolder);
  const std::wstring file = dir.File(L"Templates\\a.kdr");
  struct Case {
    std::wstring given;
    std::wstring expected;
  };
  const Case cases[] = {
      {folder, folder},
      {folder + L"\\", folder},
      {L"  " + folder + L"\\  ", folder},
      {folder + L"\\\\", folder + L"\\"},  // one backslash only is removed
      {japanese, japanese},
      {file, L""},
      {dir / L"Missing", L""},
      {L"", L""},
      {L"   ", L""},  // spaces only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.given));
    EXPECT_EQ(dialog::ValidatePath(sink, files, c.given), c.expected);
  }
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Win32OsFolders, AFolderTestObjectThatCannotBeMadeOrUsedIsReportedAndThePathComesBackAsGiven) {
  // A class nobody registered, and one that is there but has no FolderExists
  // (the shell's).
  constexpr CLSID kNobody = {0x6b1d3f2e, 0x0c7a, 0x4e59, {0x9d, 0x41, 0x5e, 0x2a, 0x77, 0x10, 0x3c, 0x88}};
  constexpr CLSID kShell = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  struct Case {
    const char* name;
    CLSID tester;
    std::int32_t number;
  };
  const Case cases[] = {{"not registered", kNobody, err::kCannotCreateObject},
                        {"without FolderExists", kShell, err::kNotSupported}};
  const std::wstring given = L"  " + dir.Folder(L"Templates") + L"\\ ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink reports;
    Win32FileSystem files(c.tester);
    EXPECT_EQ(dialog::ValidatePath(reports, files, given), given);
    ASSERT_EQ(reports.Locations(), std::vector<std::wstring>{L"kdrFileNew.FFileNew ValidatePath"});
    EXPECT_EQ(reports.reports[0].failure.number, c.number);
  }
}

TEST(Win32OsFolderTester, TheScriptingRuntimeIsThere) {
  // Otherwise the tests above would test nothing but the report.
  ComApartment com;
  ComPtr<IDispatch> files;
  EXPECT_HRESULT_SUCCEEDED(::CoCreateInstance(dialog::win32::kFileSystemObjectClsid, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IDispatch, files.put_void()));
}

// ---------------------------------------------------------------------------
// The safe copy

class Win32OsCopy : public ::testing::Test {
 protected:
  // 0 when the copy succeeded, else the number it failed with.
  std::int32_t Copy(const std::wstring& source, const std::wstring& target) {
    try {
      files.CopyFile(source, target);
      return 0;
    } catch (const Failure& f) {
      EXPECT_FALSE(f.details().description.empty());
      return f.details().number;
    }
  }
  ComApartment com;
  TempDir dir;
  Win32FileSystem files;
};

TEST_F(Win32OsCopy, ANewTargetIsMadeAndAnOldOneReplaced) {
  const std::wstring source = dir.File(L"Branch\\Sub\\Letter.kdr", "the template");
  const std::wstring target = dir / L"Branch\\normal.kdr";
  ASSERT_EQ(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "the template");

  WriteBytes(source, "the template, changed");
  ASSERT_EQ(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "the template, changed");
  EXPECT_EQ(ReadBytes(source), "the template, changed");
  EXPECT_EQ(dir.Names(L"Branch"), (std::vector<std::wstring>{L"Sub", L"normal.kdr"}));  // nothing left over
}

TEST_F(Win32OsCopy, ACopyOntoItselfIsRefusedAndLeavesTheFile) {
  const std::wstring source = dir.File(L"Branch\\normal.kdr", "precious");
  dir.Folder(L"Branch\\Sub");
  const std::wstring spellings[] = {
      source,
      dir / L"BRANCH\\NORMAL.KDR",
      dir / L"Branch\\Sub\\..\\normal.kdr",
      dir / L"Branch/normal.kdr",
  };
  for (const std::wstring& target : spellings) {
    SCOPED_TRACE(Narrow(target));
    EXPECT_EQ(Copy(source, target), err::kPermissionDenied);
    EXPECT_EQ(ReadBytes(source), "precious");
  }
  EXPECT_EQ(dir.Names(L"Branch"), (std::vector<std::wstring>{L"Sub", L"normal.kdr"}));
}

TEST_F(Win32OsCopy, ACopyOntoAHardLinkOfTheSourceIsRefused) {
  const std::wstring source = dir.File(L"a.kdr", "precious");
  const std::wstring link = dir / L"normal.kdr";
  if (!::CreateHardLinkW(link.c_str(), source.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";
  EXPECT_EQ(Copy(source, link), err::kPermissionDenied);
  EXPECT_EQ(ReadBytes(source), "precious");
}

TEST_F(Win32OsCopy, AFailedCopyLeavesTheTargetWholeAndNothingBehind) {
  const std::wstring target = dir.File(L"Branch\\normal.kdr", "the old default");
  const std::wstring readOnlyTarget = dir.File(L"Locked\\normal.kdr", "locked default");
  const std::wstring source = dir.File(L"Letter.kdr", "the template");
  ASSERT_TRUE(::SetFileAttributesW(readOnlyTarget.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Case {
    std::wstring source;
    std::wstring target;
    std::int32_t number;
  };
  const Case cases[] = {
      {dir / L"Missing.kdr", target, err::kFileNotFound},
      {dir / L"Nowhere\\Missing.kdr", target, err::kFileNotFound},
      {dir / L"Branch", target, err::kFileNotFound},      // a folder is no file
      {source, dir / L"Branch", err::kPermissionDenied},  // a folder in the way
      {source, readOnlyTarget, err::kPermissionDenied},
      {source, dir / L"Nowhere\\normal.kdr", err::kPathFileAccessError},
      {source, dir / L"Branch\\", err::kPathFileAccessError},  // no file name
      {L"", target, err::kFileNotFound},
      {source, L"", err::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.source + L" -> " + c.target));
    EXPECT_EQ(Copy(c.source, c.target), c.number);
  }
  EXPECT_EQ(ReadBytes(target), "the old default");
  EXPECT_EQ(ReadBytes(readOnlyTarget), "locked default");
  EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"Branch", L"Letter.kdr", L"Locked"}));
  EXPECT_EQ(dir.Names(L"Branch"), std::vector<std::wstring>{L"normal.kdr"});
  EXPECT_EQ(dir.Names(L"Locked"), std::vector<std::wstring>{L"normal.kdr"});
}

// The copy of a read-only source is read-only too: when it cannot take
// the target's place (the target held open by another without leave to
// delete it), it still goes, and the old default stays.
TEST_F(Win32OsCopy, ACopyThatCannotReplaceTheTargetLeavesItAndNothingBehind) {
  const std::wstring source = dir.File(L"Letter.kdr", "the template");
  ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::wstring target = dir.File(L"Branch\\normal.kdr", "the old default");
  const UniqueKernelHandle held(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  EXPECT_NE(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "the old default");
  EXPECT_EQ(dir.Names(L"Branch"), std::vector<std::wstring>{L"normal.kdr"});
  ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The copy's own steps, each as a file system may take it: a copy that
// fails part way (a range of the source locked by another, which Wine does
// not enforce; a disk that fills), a temporary name another file has, and
// another file whose index has the same low 32 bits. The old default is
// lost only to a whole copy, and nothing of the copy's is left behind;
// another's file is never touched.
TEST_F(Win32OsCopy, ItsStepsFailingOrMeetingAnothersFileLeaveTheOldDefaultOrReplaceItWhole) {
  // The part of the source copied before a failure with error.
  const auto failingPartWay = [](DWORD error) {
    return [error](const std::wstring& from, const std::wstring& to) {
      const std::string part = ReadBytes(from).value_or("").substr(0, 7);
      const UniqueKernelHandle made(
          ::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD written = 0;
      if (made) ::WriteFile(made.get(), part.data(), static_cast<DWORD>(part.size()), &written, nullptr);
      ::SetLastError(error);
      return false;
    };
  };
  // The numbers given, then 0x100, 0x101, ...
  const auto numbers = [](std::vector<std::uint32_t> first) {
    return [first, next = std::size_t{0}]() mutable {
      const std::uint32_t n =
          next < first.size() ? first[next] : static_cast<std::uint32_t>(0x100 + next - first.size());
      ++next;
      return n;
    };
  };
  // Every file of volume 5 with index low 7; the high part by the file's name.
  const auto sameLowIndex = [](DWORD targetHigh) {
    return [targetHigh](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
      info = {};
      info.dwVolumeSerialNumber = 5;
      info.nFileIndexLow = 7;
      info.nFileIndexHigh = EndsWithNoCase(path, L"normal.kdr") ? targetHigh : 1;
      return true;
    };
  };
  struct Case {
    const char* name;
    std::function<void(dialog::win32::CopySteps&)> arrange;
    std::int32_t number;
    const char* target;  // what normal.kdr holds after
  };
  const Case cases[] = {
      {"the platform's copy", [](auto&) {}, 0, "the template"},
      {"a locked range of the source part way",
       [&](auto& steps) { steps.copyToNew = failingPartWay(ERROR_LOCK_VIOLATION); }, err::kPermissionDenied,
       "the old default"},
      {"a full disk part way", [&](auto& steps) { steps.copyToNew = failingPartWay(ERROR_DISK_FULL); },
       static_cast<std::int32_t>(HRESULT_FROM_WIN32(ERROR_DISK_FULL)), "the old default"},
      {"the first temporary name another's",
       [&](auto& steps) {
         steps.uniqueNumber = numbers({0xA, 0xA});
       },
       0, "the template"},
      {"every temporary name another's",
       [&](auto& steps) { steps.uniqueNumber = numbers(std::vector<std::uint32_t>(9, 0xA)); },
       err::kPathFileAccessError, "the old default"},
      {"another file with the same low index", [&](auto& steps) { steps.identityOf = sameLowIndex(2); }, 0,
       "the template"},
      {"the same file by its whole index", [&](auto& steps) { steps.identityOf = sameLowIndex(1); },
       err::kPermissionDenied, "the old default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    const std::wstring source = here.File(L"Letter.kdr", "the template");
    const std::wstring target = here.File(L"Branch\\normal.kdr", "the old default");
    const std::wstring anothers = here.File(L"Branch\\~kdr0000000A.tmp", "another's");
    dialog::win32::CopySteps steps;
    c.arrange(steps);
    Win32FileSystem copier(std::move(steps));
    std::int32_t number = 0;
    try {
      copier.CopyFile(source, target);
    } catch (const Failure& f) {
      number = f.details().number;
    }
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(ReadBytes(target), c.target);
    EXPECT_EQ(ReadBytes(anothers), "another's");
    EXPECT_EQ(here.Names(L"Branch"), (std::vector<std::wstring>{L"normal.kdr", L"~kdr0000000A.tmp"}));
  }
}

TEST_F(Win32OsCopy, AReadOnlySourceIsCopiedAndJapaneseNamesKept) {
  const std::wstring source = dir.File(std::wstring(kJapaneseFolder) + L"\\" + kJapaneseFile, "\x93\xfa");
  ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::wstring target = dir / (std::wstring(kJapaneseFolder) + L"\\normal.kdr");
  ASSERT_EQ(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "\x93\xfa");
  EXPECT_EQ(dir.Names(kJapaneseFolder), (std::vector<std::wstring>{L"normal.kdr", kJapaneseFile}));
}

TEST(Win32OsDesktop, SetWindowPosPassesItsValues) {
  const UniqueWindow window = TestWindow();
  ASSERT_NE(window.get(), nullptr);
  dialog::win32::Win32Desktop desktop;
  const auto handle = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window.get()));

  desktop.SetWindowPos(handle, 0, 40, 50, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT rect{};
  ::GetWindowRect(window.get(), &rect);
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<LONG>{40, 50, 240, 170}));

  // The call the dialog makes over its host: only the order changes.
  desktop.SetWindowPos(handle, reinterpret_cast<std::uintptr_t>(HWND_TOPMOST), 0, 0, 0, 0,
                       dialog::kSwpNoSize | dialog::kSwpNoMove | SWP_NOACTIVATE);
  ::GetWindowRect(window.get(), &rect);
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<LONG>{40, 50, 240, 170}));
  EXPECT_NE(::GetWindowLongW(window.get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  desktop.SetWindowPos(0, 0, 0, 0, 0, 0, 0);  // no window: the failure is ignored
}

TEST(Win32OsDesktop, TheHostPutBelowTheDialogIsActivated) {
  // The dismissal's call: the host goes below the dialog and becomes the
  // active window, so that it is the one the user meets once the dialog hides.
  const UniqueWindow host = TestWindow();
  const UniqueWindow dialog = TestWindow();
  ASSERT_TRUE(host && dialog);
  ::ShowWindow(host.get(), SW_SHOW);
  ::ShowWindow(dialog.get(), SW_SHOW);
  ::SetActiveWindow(dialog.get());
  ASSERT_EQ(::GetActiveWindow(), dialog.get());
  dialog::win32::Win32Desktop desktop;
  desktop.SetWindowPos(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(host.get())),
                       reinterpret_cast<std::uintptr_t>(dialog.get()), 0, 0, 0, 0,
                       dialog::kSwpNoSize | dialog::kSwpNoMove);
  EXPECT_EQ(::GetActiveWindow(), host.get());
}

TEST(Win32OsDesktop, TheWaitCursorShowsAndTheOneBeforeComesBack) {
  const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  ::SetCursor(arrow);
  dialog::win32::Win32Desktop desktop;
  const std::uintptr_t before = desktop.ShowWaitCursor();
  EXPECT_EQ(before, reinterpret_cast<std::uintptr_t>(arrow));
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
  desktop.RestoreCursor(before);
  EXPECT_EQ(::GetCursor(), arrow);
}

TEST(Win32OsDesktop, HelpOnAMissingFileReturnsAndKeepsTheLibrary) {
  TempDir dir;
  dialog::win32::Win32Desktop desktop;
  const UniqueWindow owner = TestWindow();
  const bool loadedBefore = ::GetModuleHandleW(L"hhctrl.ocx") != nullptr;
  desktop.HtmlHelp(reinterpret_cast<std::uintptr_t>(owner.get()), dir / L"missing.chm", dialog::kHhHelpContext,
                   dialog::kHelpTopic);
  desktop.HtmlHelp(0, L"", dialog::kHhHelpContext, dialog::kHelpTopic);
  // Kept for the process once HtmlHelpW has run, window or not.
  EXPECT_NE(::GetModuleHandleW(L"hhctrl.ocx"), nullptr) << (loadedBefore ? "loaded before the calls" : "");
}

// Help through the recording stand-ins beside the tests: one with both
// functions, one with the narrow one only.
class Win32OsHelp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(::SetEnvironmentVariableW(L"KDR_HTMLHELP_LOG", record.c_str())); }
  void TearDown() override { ::SetEnvironmentVariableW(L"KDR_HTMLHELP_LOG", nullptr); }

  // The failure's number (0 for none) and what the help function recorded.
  std::pair<std::int32_t, std::string> Help(const std::wstring& library, const std::wstring& file,
                                            std::uint32_t codePage = CP_ACP) {
    ::DeleteFileW(record.c_str());
    dialog::win32::Win32Desktop desktop(library, codePage);
    std::int32_t number = 0;
    try {
      desktop.HtmlHelp(reinterpret_cast<std::uintptr_t>(owner.get()), file, dialog::kHhHelpContext, dialog::kHelpTopic);
    } catch (const Failure& failure) {
      number = failure.details().number;
    }
    return {number, ReadBytes(record).value_or("")};
  }
  std::string Line(char form, const std::string& file) const {
    return std::string(1, form) + "\t" + std::to_string(reinterpret_cast<std::uintptr_t>(owner.get())) + "\t" + file +
           "\t15\t74696\r\n";
  }

  TempDir dir;
  const std::wstring record = dir / L"htmlhelp.log";
  const UniqueWindow owner = TestWindow();
};

TEST_F(Win32OsHelp, EachFormGetsWhatItTakesAndWhatItCannotIsReportedWithoutACall) {
  const std::wstring wide = ExecutableFolder() + L"\\kdrhelpwide.ocx";
  const std::wstring narrow = ExecutableFolder() + L"\\kdrhelpnarrow.ocx";
  // The most the help engine takes, and one more (a missing file, which has
  // no short form).
  const std::wstring longest = L"C:\\" + std::wstring(247 - 7, L'h') + L".chm";
  const std::wstring tooLong = L"C:\\" + std::wstring(248 - 7, L'h') + L".chm";
  const std::wstring japanese = L"C:\\\u30d8\u30eb\u30d7\\\u4f5c\u56f3.chm";
  struct Case {
    const char* name;
    std::wstring library;
    std::wstring file;
    std::int32_t number;
    std::string recorded;
  };
  std::vector<Case> cases = {
      {"the wide form at the limit", wide, longest, 0, Line('W', Narrow(longest))},
      {"the wide form over it", wide, tooLong, err::kBadFileName, ""},
      {"the wide form with any character", wide, japanese, 0, Line('W', Narrow(japanese))},
      {"the wide form with no file", wide, L"", 0, Line('W', "")},
      {"the narrow form where only it is", narrow, L"C:\\Help\\manual.chm", 0, Line('A', "C:\\Help\\manual.chm")},
      {"the narrow form over the limit", narrow, tooLong, err::kBadFileName, ""},
      {"no such library", dir / L"nohelp.ocx", L"C:\\Help\\manual.chm", err::kFileNotFound, ""},
      {"a library without either function", ExecutableFolder() + L"\\test_strings.dll", L"C:\\Help\\manual.chm",
       err::kEntryPointNotFound, ""},
  };
  if (!FitsCodePage(japanese)) {
    cases.push_back({"the narrow form with a file outside the code page", narrow, japanese, err::kBadFileName, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [number, recorded] = Help(c.library, c.file);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(recorded, c.recorded);
  }
}

// The narrow form's file in the code page it takes, converted whole; one
// that does not convert is refused with 64 and no call, never passed on
// empty or cut.
TEST_F(Win32OsHelp, TheNarrowFormsFileIsConvertedWholeOrRefused) {
  const std::wstring narrow = ExecutableFolder() + L"\\kdrhelpnarrow.ocx";
  const std::wstring japanese = L"C:\\\u30d8\u30eb\u30d7\\\u4f5c\u56f3.chm";
  struct Case {
    const char* name;
    std::uint32_t codePage;
    std::wstring file;
    std::int32_t number;
    std::string recorded;
  };
  const Case cases[] = {
      {"Japanese in the Japanese page", 932, japanese, 0, Line('A', "C:\\\x83w\x83\x8b\x83v\\\x8d\xec\x90}.chm")},
      {"Japanese in UTF-8", CP_UTF8, japanese, 0, Line('A', Narrow(japanese))},
      {"Japanese in a Western page", 1252, japanese, err::kBadFileName, ""},
      {"a lone surrogate in UTF-8", CP_UTF8, L"C:\\Help\\\xd800.chm", err::kBadFileName, ""},
      {"a code page the system lacks", 12345, L"C:\\Help\\manual.chm", err::kBadFileName, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [number, recorded] = Help(narrow, c.file, c.codePage);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(recorded, c.recorded);
  }
}

}  // namespace
}  // namespace kdr::test
