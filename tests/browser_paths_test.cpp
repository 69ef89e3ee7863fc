// Shortcut resolution: splitting, release order, and what a failure leaves.
#include <gtest/gtest.h>

#include <map>

#include "browser/ResolveLink.h"
#include "fakes/FakeShell.h"
#include "fakes/RecordingSink.h"

namespace kdr::test {
namespace {

// ResolveTemplateLink's failures are expected under this location too: a loop or an over-long
// chain is reported as ResolveLink's.
const std::wstring kResolve = L"kdrFileNew.FFileNew ResolveLink";

// Puts its reports into the log, so that their place among the releases shows.
class LoggingSink : public RecordingSink {
 public:
  // The log is held by reference, so it must outlive the sink; the test below declares it first.
  explicit LoggingSink(EventLog& log) : m_Log(log) {}
  // The base class still records the failure, so Locations() and reports work as they do with a
  // plain RecordingSink.
  void Report(const FailureDetails& failure, std::wstring_view location) noexcept override {
    m_Log.Add("report");
    RecordingSink::Report(failure, location);
  }

 private:
  EventLog& m_Log;
};

// The folder keeps its trailing backslash and the name has none. No links are scripted, so each
// lookup ends without a target, and that alone must not be reported.
TEST(BrowserPaths, ResolveLinkSplitsAtTheLastBackslash) {
  struct Case {
    const wchar_t* link;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {L"D:\\T\\Sub\\Report.kdr.lnk", "D:\\T\\Sub\\", "Report.kdr.lnk"},
      {L"Report.lnk", "", "Report.lnk"},  // no backslash: all of it is the name
      {L"D:\\T\\", "D:\\T\\", ""},        // ends in a backslash: empty name
      {L"\\x.lnk", "\\", "x.lnk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.link));
    EventLog log;
    FakeShellFactory shells(log);
    RecordingSink sink;
    browser::ResolveLink(sink, shells, c.link);
    EXPECT_EQ(log.Only({"NameSpace", "ParseName"}),
              (std::vector<std::string>{std::string("NameSpace(") + c.folder + ")",
                                        std::string("ParseName(") + c.name + ")"}));
    EXPECT_TRUE(sink.reports.empty());
  }
}

// The releases run in the reverse order of the acquisitions: link, item, folder, shell.
TEST(BrowserPaths, ResolveLinkGivesTheTargetAndReleasesInOrder) {
  EventLog log;
  FakeShellFactory shells(log);
  shells.links[L"D:\\T\\Report.kdr.lnk"] = L"D:\\Elsewhere\\Report.kdr";
  RecordingSink sink;
  EXPECT_EQ(browser::ResolveLink(sink, shells, L"D:\\T\\Report.kdr.lnk"), L"D:\\Elsewhere\\Report.kdr");
  EXPECT_EQ(log.entries,
            (std::vector<std::string>{"CreateShell", "NameSpace(D:\\T\\)", "ParseName(Report.kdr.lnk)", "GetLink",
                                      "Path", "release link", "release item", "release folder", "release shell"}));
  EXPECT_TRUE(sink.reports.empty());
}

// Each row stops the resolution at one step. The releases listed are those of the objects obtained
// before it: when GetLink stops, the item, folder and shell exist but no link does, so three
// releases follow and "release link" must not appear.
TEST(BrowserPaths, ResolveLinkGivesNothingWhenAStepGivesNoneOrFails) {
  struct Case {
    ShellStep step;
    bool fails;  // else gives none
    std::vector<std::string> releases;
  };
  const Case cases[] = {
      {ShellStep::CreateShell, true, {}},
      {ShellStep::NameSpace, false, {"release shell"}},
      {ShellStep::NameSpace, true, {"release shell"}},
      {ShellStep::ParseName, false, {"release folder", "release shell"}},
      {ShellStep::ParseName, true, {"release folder", "release shell"}},
      {ShellStep::GetLink, false, {"release item", "release folder", "release shell"}},
      {ShellStep::GetLink, true, {"release item", "release folder", "release shell"}},
      {ShellStep::Path, true, {"release link", "release item", "release folder", "release shell"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.step)) + (c.fails ? " fails" : " gives none"));
    EventLog log;
    FakeShellFactory shells(log);
    // With the link in place the path would resolve, so the empty result can come only from the
    // step made to stop.
    shells.links[L"D:\\T\\a.lnk"] = L"D:\\X";
    (c.fails ? shells.failing : shells.none).insert(c.step);
    LoggingSink sink(log);
    EXPECT_EQ(browser::ResolveLink(sink, shells, L"D:\\T\\a.lnk"), L"");
    auto expected = c.releases;
    if (c.fails) expected.push_back("report");  // everything released first
    EXPECT_EQ(log.Only({"release", "report"}), expected);
    // A step that gives none is an ordinary outcome and leaves the sink empty; only a failing step
    // is reported, and only once.
    EXPECT_EQ(sink.Locations(), c.fails ? std::vector<std::wstring>{kResolve} : std::vector<std::wstring>{});
    if (c.fails) {
      EXPECT_EQ(sink.reports[0].failure.number, kShellFailure);
    }
  }
}

TEST(BrowserPaths, ResolveLinkReportsAFileThatOnlyLooksLikeAShortcut) {
  EventLog log;
  FakeShellFactory shells(log);
  shells.plainFiles.insert(L"D:\\T\\fake.lnk");
  RecordingSink sink;
  EXPECT_EQ(browser::ResolveLink(sink, shells, L"D:\\T\\fake.lnk"), L"");
  EXPECT_EQ(sink.Locations(), std::vector<std::wstring>{kResolve});
  // A missing item is no failure: none.
  EXPECT_EQ(browser::ResolveLink(sink, shells, L"D:\\T\\gone.lnk"), L"");
  // Both calls share the sink, so the count of one is still the report on fake.lnk; gone.lnk added
  // nothing.
  EXPECT_EQ(sink.reports.size(), 1u);
}

// A template shortcut to a shortcut leads on to the template at the end of
// the chain; a chain that loops or runs on is reported and gives nothing.
TEST(BrowserPaths, ATemplateShortcutIsFollowedThroughShortcutsToItsTemplate) {
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> links;
    std::wstring expected;
    std::size_t reports;
  };
  std::map<std::wstring, std::wstring> tooLong;
  // With a bound of 3 this links 0 to 1, 1 to 2 and 2 to 3, and the line after the loop links 3 to
  // the template: four shortcuts, one more than the bound. The chain does end in a template, so
  // only its length can be the reason to refuse it.
  for (int i = 0; i < browser::kMaxShortcutChain; ++i) {
    tooLong[L"D:\\" + std::to_wstring(i) + L".lnk"] = L"D:\\" + std::to_wstring(i + 1) + L".lnk";
  }
  tooLong[L"D:\\" + std::to_wstring(browser::kMaxShortcutChain) + L".lnk"] = L"D:\\t.kdr";
  // The loop closes on d:\0.LNK, which differs from the start only in case and must still count as
  // the same shortcut. A chain that ends at a missing shortcut gives nothing, but without a
  // report.
  const Case cases[] = {
      {"a template", {{L"D:\\0.lnk", L"D:\\t.kdr"}}, L"D:\\t.kdr", 0},
      {"through two", {{L"D:\\0.lnk", L"D:\\1.LNK"}, {L"D:\\1.LNK", L"D:\\2.lnk"}, {L"D:\\2.lnk", L"D:\\t.kdr"}},
       L"D:\\t.kdr", 0},
      {"to one that does not resolve", {{L"D:\\0.lnk", L"D:\\gone.lnk"}}, L"", 0},
      {"a loop", {{L"D:\\0.lnk", L"D:\\1.lnk"}, {L"D:\\1.lnk", L"d:\\0.LNK"}}, L"", 1},
      {"to itself", {{L"D:\\0.lnk", L"D:\\0.lnk"}}, L"", 1},
      {"longer than the bound", tooLong, L"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    FakeShellFactory shells(log);
    shells.links = c.links;
    RecordingSink sink;
    EXPECT_EQ(browser::ResolveTemplateLink(sink, shells, L"D:\\0.lnk"), c.expected);
    // Asserted rather than expected, because the checks below index the first report.
    ASSERT_EQ(sink.reports.size(), c.reports);
    if (c.reports) {
      EXPECT_EQ(sink.reports[0].location, kResolve);
      EXPECT_EQ(sink.reports[0].failure.number, err::kPathFileAccessError);
    }
  }
}

}  // namespace
}  // namespace kdr::test
