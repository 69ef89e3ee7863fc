// The check of a template folder: trimming, the one backslash, and what a
// failure of the test leaves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/Text.h"
#include "dialog/ValidatePath.h"
#include "fakes/RecordingSink.h"
#include "fakes/ScriptedWalker.h"  // kRigFailure

namespace kdr::test {
namespace {

const std::wstring kValidate = L"kdrFileNew.FFileNew ValidatePath";

// Folders by exact path; every query recorded; a switch to fail the test.
class ListedFolders : public dialog::FileSystem {
 public:
  std::set<std::wstring> folders;
  std::vector<std::wstring> asked;
  bool fail = false;
  bool FolderExists(const std::wstring& path) override {
    asked.push_back(path);
    if (fail) throw Failure(FailureDetails{kRigFailure, L"ListedFolders", L"test failed", {}, 0});
    return folders.count(path) != 0;
  }
  void CopyFile(const std::wstring&, const std::wstring&) override { Raise(err::kNotSupported, L"no copies here"); }
};

TEST(DialogPaths, ValidatePathCleansAndChecks) {
  struct Case {
    const wchar_t* given;
    const wchar_t* asked;  // what the folder test receives
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"  D:\\T\\  ", L"D:\\T", L"D:\\T"},    // spaces both sides and one backslash
      {L"D:\\T\\\\", L"D:\\T\\", L"D:\\T\\"},  // only one backslash removed
      {L"D:\\T", L"D:\\T", L"D:\\T"},
      {L"\tD:\\T", L"\tD:\\T", L""},  // only spaces are trimmed
      {L"", L"", L""},
      {L"   ", L"", L""},  // spaces only: cleaned to nothing, which names no folder
      {L"  \\ ", L"", L""},
      {L"\\", L"", L""},
      {L"D:\\Missing", L"D:\\Missing", L""},
      {L"D:\\T\\a.kdr", L"D:\\T\\a.kdr", L""},  // a file is no folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.given));
    ListedFolders files;
    files.folders = {L"D:\\T", L"D:\\T\\"};
    RecordingSink sink;
    EXPECT_EQ(dialog::ValidatePath(sink, files, c.given), c.result);
    EXPECT_EQ(files.asked, std::vector<std::wstring>{c.asked});
    EXPECT_TRUE(sink.reports.empty());
  }
}

TEST(DialogPaths, ValidatePathGivesTheArgumentUnchangedWhenTheTestFails) {
  ListedFolders files;
  files.fail = true;
  RecordingSink sink;
  EXPECT_EQ(dialog::ValidatePath(sink, files, L"  D:\\T\\ "), L"  D:\\T\\ ");
  ASSERT_EQ(sink.Locations(), std::vector<std::wstring>{kValidate});
  EXPECT_EQ(sink.reports[0].failure.number, kRigFailure);
}

}  // namespace
}  // namespace kdr::test
