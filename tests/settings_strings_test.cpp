// Numbered string lookups and the load of the language resource library.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/EventLog.h"
#include "fakes/FakeLocator.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeStringResources.h"
#include "fakes/RecordingSink.h"
#include "settings/MRegistry.h"
#include "settings/ResourceLibrary.h"

namespace kdr::test {
namespace {

// Any value but 0 would do. For a lookup 0 means the host executable, and as the result of a load
// it means failure.
constexpr settings::ModuleHandle kLibrary = 0x500;

// ---- GetResourceString ------------------------------------------------------

class SettingsStrings : public ::testing::Test {
 protected:
  RecordingSink sink;
  FakeRegistry registry;
  FakeStringResources strings;
  settings::MRegistry reader{sink, registry, strings};
};

// Each character depends only on its position, so Counting(499) is exactly the start of
// Counting(600) and can serve as the expected text after the cut.
std::wstring Counting(std::size_t n) {
  std::wstring out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<wchar_t>(L'a' + i % 26);
  return out;
}

struct StringCase {
  const char* name;
  // No value leaves the id unknown to the fake; an empty string stores it with no text. The lookup
  // gives empty text for both.
  std::optional<std::wstring> stored;
  std::wstring expected;
};

class SettingsStringsLookup : public SettingsStrings, public ::testing::WithParamInterface<StringCase> {};

TEST_P(SettingsStringsLookup, GivesTheTextCutToWhatTheBufferHolds) {
  const auto& c = GetParam();
  if (c.stored) strings.SetString(kLibrary, 1004, *c.stored);

  EXPECT_EQ(reader.GetResourceString(kLibrary, 1004), c.expected);
  // One lookup even for the text that is cut: the reader does not ask again with a larger buffer.
  // The 500 characters include the NUL, which leaves 499 for text.
  ASSERT_EQ(strings.lookups.size(), 1u);
  EXPECT_EQ(strings.lookups[0].module, kLibrary);
  EXPECT_EQ(strings.lookups[0].id, 1004u);
  EXPECT_EQ(strings.lookups[0].bufferChars, 500);
  EXPECT_TRUE(sink.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsStringsLookup,
                         ::testing::Values(StringCase{"Exact", L"&OK \u6c7a\u5b9a", L"&OK \u6c7a\u5b9a"},
                                           StringCase{"MissingId", std::nullopt, L""},
                                           StringCase{"EmptyString", L"", L""},
                                           StringCase{"Exactly499", Counting(499), Counting(499)},
                                           StringCase{"LongerCutTo499", Counting(600), Counting(499)}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SettingsStrings, NullModuleLooksInTheHostExecutable) {
  // The id exists, but only in the library. Finding nothing under module 0 shows that the reader
  // passes the 0 on and does not turn to another module.
  strings.SetString(kLibrary, 1002, L"New");
  EXPECT_EQ(reader.GetResourceString(0, 1002), L"");  // the executable holds no such id

  strings.SetString(0, 1003, L"from the executable");
  EXPECT_EQ(reader.GetResourceString(0, 1003), L"from the executable");
  ASSERT_EQ(strings.lookups.size(), 2u);
  EXPECT_EQ(strings.lookups[0].module, 0u);
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(SettingsStrings, FailingLookupReportsOnceAndGivesEmpty) {
  // The string is there, so the empty result is due to the failing lookup and not to a missing id.
  strings.SetString(kLibrary, 1002, L"New");
  strings.throwLookup = true;

  EXPECT_EQ(reader.GetResourceString(kLibrary, 1002), L"");
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].location, L"MRegistry::GetResourceString()");
  EXPECT_EQ(sink.reports[0].failure.number, err::kOutOfMemory);
}

// A platform that claims more characters than it could have written.
class OverclaimingStrings : public settings::StringResources {
 public:
  settings::ModuleHandle LoadLibraryAsData(const std::wstring&) override { return 0; }
  void FreeLibrary(settings::ModuleHandle) override {}
  int LoadString(settings::ModuleHandle, std::uint32_t, wchar_t* buffer, int bufferChars) override {
    // Keeps to the buffer itself: of 500 characters, 499 become x and the last is the NUL. Only
    // the returned count is false.
    std::fill_n(buffer, bufferChars - 1, L'x');
    buffer[bufferChars - 1] = L'\0';
    return 100000;
  }
};

// The reader has to limit the claimed 100000 to the 499 characters that the buffer can hold
// besides the NUL.
TEST(SettingsStringsPlatform, CountBeyondTheBufferIsNeverReadPast) {
  RecordingSink sink;
  FakeRegistry registry;
  OverclaimingStrings strings;
  EXPECT_EQ(settings::MRegistry(sink, registry, strings).GetResourceString(kLibrary, 1002), std::wstring(499, L'x'));
}

// ---- LoadResourceLibrary ------------------------------------------------------

// Hands out FakeLocators that log into the test's log; nothing else.
class LocatorHost : public host::HostPlatform {
 public:
  explicit LocatorHost(EventLog& log) : m_Log(log) {}

  // failCreation is looked at first, so giveLocator matters only when creation does not fail.
  bool giveLocator = true;
  bool failCreation = false;
  std::set<LocatorMember> locatorFailing;

  std::unique_ptr<host::ResourceLibraryLocator> CreateResourceLibraryLocator() override {
    // Logged before the switches are looked at, so the attempt shows even if it raises or gives no
    // locator.
    m_Log.Add("host.CreateResourceLibraryLocator");
    if (failCreation) Raise(err::kCannotCreateObject);
    if (!giveLocator) return nullptr;
    auto locator = std::make_unique<FakeLocator>(m_Log);
    // The switches are copied when the locator is made, so a test has to set locatorFailing before
    // it calls Load.
    locator->failing = locatorFailing;
    return locator;
  }
  std::shared_ptr<host::ErrorReporter> CreateErrorReporter() override { Unused(); }
  std::shared_ptr<host::ApplicationProvider> CreateApplicationProvider() override { Unused(); }
  std::unique_ptr<host::CommandControl> CreateCommandControl(host::CommandEvents&, host::ContainerWindow) override {
    Unused();
  }
  std::unique_ptr<host::DirWalker> CreateDirWalker(host::WalkerEvents&, host::ContainerWindow) override { Unused(); }

 private:
  // Raising makes an unexpected call to one of the other factories fail the test, and [[noreturn]]
  // lets those overrides do without a return statement.
  [[noreturn]] static void Unused() { Raise(err::kNotSupported, L"not part of this test"); }
  EventLog& m_Log;
};

const std::wstring kFolder = L"C:\\Programme\\Vorlane\\\u90e8\u54c1";
const std::wstring kFile = kFolder + L"\\kdrFileNew_0409.dll";

class SettingsStringsLoad : public ::testing::Test {
 protected:
  SettingsStringsLoad() {
    // The string fake writes to the same log as host and locator, so the place of the load among
    // the locator's calls can be checked.
    strings.log = &log;
    strings.AddLibrary(kFile, kLibrary);
  }
  // Three outcomes have to be told apart: no value if no load was tried, 0 if the load failed, and
  // otherwise the library's handle.
  std::optional<settings::ModuleHandle> Load(bool haveApplication = true) {
    return settings::LoadResourceLibrary(sink, host, strings, kFolder, haveApplication);
  }

  // Declared before the host, which keeps a reference to it.
  EventLog log;
  LocatorHost host{log};
  FakeStringResources strings;
  RecordingSink sink;
};

// Folder and base name have to be set before the file name is read from the locator, and the
// locator is released only after the load.
TEST_F(SettingsStringsLoad, SetsFolderThenBaseNameReadsTheFileAndLoadsIt) {
  EXPECT_EQ(Load(), std::optional<settings::ModuleHandle>(kLibrary));
  EXPECT_EQ(log.entries, (std::vector<std::string>{
                             "host.CreateResourceLibraryLocator",
                             "locator.LibraryFolder=" + ToUtf8(kFolder),
                             "locator.BaseName=kdrFileNew_",
                             "locator.LibraryFileName",
                             "strings.LoadLibraryAsData(" + ToUtf8(kFile) + ")",
                             "locator.released",
                         }));
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(SettingsStringsLoad, WithoutApplicationOrLocatorNoLoadIsMade) {
  for (const bool withLocator : {true, false}) {
    SCOPED_TRACE(withLocator ? "no application" : "no locator");
    log.entries.clear();
    host.giveLocator = withLocator;

    // The negation leaves out exactly one thing per round: first the application, then the
    // locator. The locator is asked for even when there is no application, and is then released
    // unused.
    EXPECT_FALSE(Load(/*haveApplication=*/!withLocator).has_value());
    std::vector<std::string> expected = {"host.CreateResourceLibraryLocator"};
    if (withLocator) expected.push_back("locator.released");
    EXPECT_EQ(log.entries, expected);
  }
  EXPECT_TRUE(strings.loads.empty());
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(SettingsStringsLoad, FailedLoadReportsOnceWithEmptyDetails) {
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "unreadable file" : "missing file");
    sink.reports.clear();
    if (unreadable) {
      strings.failLoad = true;
    } else {
      strings.files.clear();
    }

    // The result holds a value, and that value is 0: a load was tried and failed, unlike the empty
    // result when none is made.
    EXPECT_EQ(Load(), std::optional<settings::ModuleHandle>(0));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].location,
              L"kdrFileNew.CFileNew Command_Initialize()--Failed to Load kdrFileNew_<>.dll Resource Lib");
    // No exception lies behind this report, so the details stay at their defaults and the location
    // text alone tells what happened.
    EXPECT_EQ(sink.reports[0].failure, FailureDetails{});
    EXPECT_EQ(sink.reports[0].failure.number, 0);
    EXPECT_EQ(sink.reports[0].failure.helpContext, 0);
    EXPECT_EQ(log.entries.back(), "locator.released");
  }
}

struct LocatorFailureCase {
  const char* name;
  bool failCreation;
  // Empty for the Creation case, where there is no locator whose member could fail.
  std::optional<LocatorMember> failing;
  std::int32_t number;
};

class SettingsStringsLocatorFailure : public SettingsStringsLoad,
                                      public ::testing::WithParamInterface<LocatorFailureCase> {};

TEST_P(SettingsStringsLocatorFailure, PropagatesWithoutLoadOrReport) {
  const auto& c = GetParam();
  host.failCreation = c.failCreation;
  if (c.failing) host.locatorFailing = {*c.failing};

  // Written out instead of using EXPECT_THROW, because the failure's number has to be checked too.
  // ADD_FAILURE covers a call that returns normally.
  try {
    Load();
    ADD_FAILURE() << "the locator's failure did not reach the caller";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.details().number, c.number);
  }
  EXPECT_TRUE(strings.loads.empty());
  EXPECT_TRUE(sink.reports.empty());
  // A locator that was made is released on the failing path too.
  EXPECT_EQ(log.Has("locator.released"), !c.failCreation);
}

// All of these steps come before the load, so whichever fails, no library is loaded. The caller
// gets the number of the step that failed, unchanged.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsStringsLocatorFailure,
    ::testing::Values(LocatorFailureCase{"Creation", true, std::nullopt, err::kCannotCreateObject},
                      LocatorFailureCase{"LibraryFolder", false, LocatorMember::LibraryFolder, kLocatorFailure},
                      LocatorFailureCase{"BaseName", false, LocatorMember::BaseName, kLocatorFailure},
                      LocatorFailureCase{"LibraryFileName", false, LocatorMember::LibraryFileName, kLocatorFailure}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kdr::test
