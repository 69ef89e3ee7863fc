// The registry reader's rules and the three builders' keys, on a fake registry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/FailingAllocation.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeStringResources.h"
#include "fakes/RecordingSink.h"
#include "settings/MRegistry.h"

namespace kdr::test {
namespace {

using settings::RegRoot;

// The reading and writing tests share this key and value name; the builder tests spell their own
// keys from kApps.
const std::wstring kKey = L"Software\\Vorlane\\Applications\\Test.Application\\Setup";
const std::wstring kValue = L"ApplicationExtension";

// Takes data byte by byte, so a case can store what no string would give, such as the single byte
// 0x41, which is half a UTF-16 character.
std::vector<std::byte> Bytes(std::initializer_list<unsigned> values) {
  std::vector<std::byte> out;
  for (unsigned v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// Reduces the recorded calls to their names, so that one comparison checks which calls were made,
// how often and in what order.
std::vector<std::string> Ops(const FakeRegistry& registry) {
  std::vector<std::string> out;
  for (const auto& c : registry.calls) out.push_back(c.op);
  return out;
}

// Every test ends with no key left open, whatever path the read took.
class SettingsRegistry : public ::testing::Test {
 protected:
  // Google Test runs this even after an ASSERT has ended the test body early. The plain TEST cases
  // in this file do not use the fixture and check the open handles themselves.
  void TearDown() override { EXPECT_EQ(registry.OpenHandles(), 0u); }

  // Root and key are fixed, so a test has to store its data under LocalMachine and kKey for this
  // to find it; only the value name varies.
  std::wstring Read(const std::wstring& name = kValue) {
    return reader.GetRegistryValueString(RegRoot::LocalMachine, kKey, name);
  }

  RecordingSink sink;
  FakeRegistry registry;
  FakeStringResources strings;
  // Declared last because members are constructed in order and destroyed in reverse: the fakes
  // exist before the reader and outlive it.
  settings::MRegistry reader{sink, registry, strings};
};

// ---- Reading one value ------------------------------------------------------

struct ValueCase {
  const char* name;
  std::uint32_t type;
  std::vector<std::byte> data;
  // Left empty in the cases that read normally; a value stands in for the result of the first
  // query, which asks only for the size. dataQueryResult does the same for the second, which
  // fetches the data.
  std::optional<long> sizeQueryResult;
  std::optional<long> dataQueryResult;
  std::wstring expected;
  bool secondQuery;  // whether the data is fetched at all
};

class SettingsRegistryValue : public SettingsRegistry, public ::testing::WithParamInterface<ValueCase> {};

// Each case stores raw bytes, forces a query result where it has one, and then checks the text,
// the silence of the sink and the exact calls.
TEST_P(SettingsRegistryValue, ReadsTheDataLessItsLastCharacter) {
  const auto& c = GetParam();
  registry.SetRaw(RegRoot::LocalMachine, kKey, kValue, c.type, c.data);
  registry.sizeQueryResult = c.sizeQueryResult;
  registry.dataQueryResult = c.dataQueryResult;

  EXPECT_EQ(Read(), c.expected);
  EXPECT_TRUE(sink.reports.empty());
  // The first query asks for the size. The second is made only if there is data to fetch, but the
  // close is due in every case, because the key was opened.
  std::vector<std::string> ops = {"open", "query"};
  if (c.secondQuery) ops.push_back("query");
  ops.push_back("close");
  EXPECT_EQ(Ops(registry), ops);
}

// The last character lies outside the basic plane and takes two UTF-16 units. It stands right
// before the NUL, so dropping one unit too many would split the pair and show up here.
const std::wstring kJapanese = L"C:\\\u30c6\u30f3\u30d7\u30ec\u30fc\u30c8\\\u56f3\u9762\U00020BB7";

// The reader drops one character without checking that it is a NUL: "abc" stored without one is
// three units and comes back as "ab", while "a\0b\0" plus its final NUL is five units and keeps
// four. Types that are no string are read byte by byte, so 41 42 43 44 is "ABCD" and gives "ABC".
// A size query answering kErrorMoreData counts as success and the data is still fetched; the
// result 5 stops the read before the second query.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsRegistryValue,
    ::testing::Values(
        ValueCase{
            "String", settings::kRegSz, FakeRegistry::Utf16Bytes(L"C:\\Templates"), {}, {}, L"C:\\Templates", true},
        ValueCase{"NoData", settings::kRegSz, {}, {}, {}, L"", false},
        ValueCase{"OneByte", settings::kRegSz, Bytes({0x41}), {}, {}, L"", true},
        ValueCase{"OnlyTheNul", settings::kRegSz, FakeRegistry::Utf16Bytes(L""), {}, {}, L"", true},
        ValueCase{"StoredWithoutNul", settings::kRegSz, FakeRegistry::Utf16Bytes(L"abc", false), {}, {}, L"ab", true},
        ValueCase{"EmbeddedNulKept",
                  settings::kRegSz,
                  FakeRegistry::Utf16Bytes(std::wstring(L"ab\0cd", 5)),
                  {},
                  {},
                  std::wstring(L"ab\0cd", 5),
                  true},
        ValueCase{"ExpandStringNotExpanded",
                  settings::kRegExpandSz,
                  FakeRegistry::Utf16Bytes(L"%ROOT%\\T"),
                  {},
                  {},
                  L"%ROOT%\\T",
                  true},
        ValueCase{"MultiStringLosesOnlyTheFinalNul",
                  settings::kRegMultiSz,
                  FakeRegistry::Utf16Bytes(std::wstring(L"a\0b\0", 4)),
                  {},
                  {},
                  std::wstring(L"a\0b\0", 4),
                  true},
        ValueCase{"JapaneseKeptWhole", settings::kRegSz, FakeRegistry::Utf16Bytes(kJapanese), {}, {}, kJapanese, true},
        ValueCase{
            "DwordAsNarrowBytesLessOne", settings::kRegDword, Bytes({0x41, 0x42, 0x43, 0x44}), {}, {}, L"ABC", true},
        ValueCase{"BinaryOfOneByte", settings::kRegBinary, Bytes({0x41}), {}, {}, L"", true},
        ValueCase{"SizeQueryMoreData",
                  settings::kRegSz,
                  FakeRegistry::Utf16Bytes(L".kdx"),
                  settings::kErrorMoreData,
                  {},
                  L".kdx",
                  true},
        ValueCase{"SizeQueryOtherError", settings::kRegSz, FakeRegistry::Utf16Bytes(L".kdx"), 5L, {}, L"", false},
        // The value grew between the two queries: nothing is read, no stale buffer.
        ValueCase{"DataQueryFails",
                  settings::kRegSz,
                  FakeRegistry::Utf16Bytes(L".kdx"),
                  {},
                  settings::kErrorMoreData,
                  L"",
                  true}),
    [](const auto& test) { return std::string(test.param.name); });

// What the data query says it wrote is not taken on trust: never more than
// the buffer, and nothing at all of a value that is no string.
TEST_F(SettingsRegistry, TheCountWrittenIsBoundedByTheBuffer) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::byte> data;
    // The byte count the data query claims to have written, chosen independently of the length of
    // the data.
    std::uint32_t written;
    std::wstring expected;
  };
  // A claim of 4096 is cut to the buffer: four DWORD bytes less one give "ABC", and the eight
  // bytes of "abc" with its NUL are four characters, less one. A claim of 0 gives empty text, with
  // no last character to take off.
  const Case cases[] = {
      {"DwordWritesNothing", settings::kRegDword, Bytes({0x41, 0x42, 0x43, 0x44}), 0, L""},
      {"StringWritesNothing", settings::kRegSz, FakeRegistry::Utf16Bytes(L"abc"), 0, L""},
      {"DwordBeyondTheBuffer", settings::kRegDword, Bytes({0x41, 0x42, 0x43, 0x44}), 4096, L"ABC"},
      {"StringBeyondTheBuffer", settings::kRegSz, FakeRegistry::Utf16Bytes(L"abc"), 4096, L"abc"},
  };
  // The rounds share one registry, so each sets both the data and the claimed count anew. The sink
  // is checked once at the end, since no round may report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry.SetRaw(RegRoot::LocalMachine, kKey, kValue, c.type, c.data);
    registry.dataWritten = c.written;
    EXPECT_EQ(Read(), c.expected);
  }
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(SettingsRegistry, OpensForReadingAndTellsTheFullSize) {
  registry.SetString(RegRoot::LocalMachine, kKey, kValue, L"abc");

  EXPECT_EQ(Read(), L"abc");
  // Open, size query, data query, close. This has to be an ASSERT, because the lines below index
  // into the calls.
  ASSERT_EQ(registry.calls.size(), 4u);
  EXPECT_EQ(registry.calls[0].path, kKey);
  EXPECT_EQ(registry.calls[0].access, 0x20009u);
  EXPECT_FALSE(registry.calls[1].withBuffer);
  EXPECT_EQ(registry.calls[1].name, kValue);
  EXPECT_TRUE(registry.calls[2].withBuffer);
  EXPECT_EQ(registry.calls[2].size, 8u);  // three characters and the NUL, in bytes
}

TEST_F(SettingsRegistry, MissingKeyOrValueGivesEmptyWithoutReport) {
  // The key does not exist yet. The query is still made after the failed open, but the close is
  // not, as it depends on a key having been opened.
  EXPECT_EQ(Read(), L"");
  EXPECT_EQ(Ops(registry), (std::vector<std::string>{"open", "query"}));  // nothing opened, nothing to close

  // Forgets the first read, so that the second sequence is compared alone. Now the key exists
  // without the value: the open succeeds and a close is owed, though the text is empty as before.
  registry.calls.clear();
  registry.CreateEmptyKey(RegRoot::LocalMachine, kKey);
  EXPECT_EQ(Read(), L"");
  EXPECT_EQ(Ops(registry), (std::vector<std::string>{"open", "query", "close"}));
  EXPECT_TRUE(sink.reports.empty());
}

// Both values are stored, so a reader that replaced the empty name with another would return
// "named" instead of "default".
TEST_F(SettingsRegistry, EmptyValueNameReadsTheDefaultValue) {
  registry.SetString(RegRoot::LocalMachine, kKey, L"", L"default");
  registry.SetString(RegRoot::LocalMachine, kKey, kValue, L"named");
  EXPECT_EQ(Read(L""), L"default");
}

// A registry whose data query or text conversion fails mid-read.
class FailingRegistry : public FakeRegistry {
 public:
  bool throwOnData = false;
  long QueryValue(settings::RegKey key, const std::wstring& name, std::uint32_t& type, std::byte* data,
                  std::uint32_t& size) override {
    // A null buffer marks the size query, which is let through. The failure therefore strikes in
    // the middle of the read, when the key is already open.
    if (data != nullptr && throwOnData) Raise(err::kOutOfMemory);
    return FakeRegistry::QueryValue(key, name, type, data, size);
  }
  // Fails without a switch. With throwOnData set, the data query raises first and this is not
  // reached; with it off, this is the step that fails.
  std::wstring NarrowToText(std::string_view) override { Raise(err::kOutOfMemory); }
};

TEST(SettingsRegistryFailure, ReportsOnceClosesTheKeyAndGivesEmpty) {
  for (const bool duringQuery : {true, false}) {
    SCOPED_TRACE(duringQuery ? "data query" : "conversion");
    RecordingSink sink;
    FailingRegistry registry;
    FakeStringResources strings;
    settings::MRegistry reader(sink, registry, strings);
    registry.throwOnData = duringQuery;
    // A DWORD, because its bytes go through the narrow conversion; that is what lets the second
    // round get past the data query and fail there.
    registry.SetRaw(RegRoot::LocalMachine, kKey, kValue, settings::kRegDword, Bytes({1, 0, 0, 0}));

    EXPECT_EQ(reader.GetRegistryValueString(RegRoot::LocalMachine, kKey, kValue), L"");
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].location, L"MRegistry::GetRegistryValueString()");
    EXPECT_EQ(sink.reports[0].failure.number, err::kOutOfMemory);
    EXPECT_EQ(registry.OpenHandles(), 0u);
    // The close comes last although the read was cut short by an exception, so the key is released
    // on the failing path as well.
    EXPECT_EQ(Ops(registry).back(), "close");
  }
}

// ---- A read of bounded length, and the write (the last template's) -----------

TEST(SettingsRegistryBounded, AsksOnlyAnOpenedKeyOnceAndTakesAnyDataAsText) {
  struct Case {
    const char* name;
    // No value here means that the key itself is missing; a Value with empty data means a key and
    // value that exist but hold nothing.
    std::optional<FakeRegistry::Value> stored;
    std::wstring expected;
    std::vector<std::string> ops;
  };
  // The buffer size is known beforehand, so there is no size query: one query with a buffer is
  // all. When the open fails, not even that is made.
  const std::vector<std::string> once = {"open", "query", "close"};
  // The limit of four characters includes the NUL: "abc" needs eight bytes and fits, "abcd" needs
  // ten and gives empty text rather than a shortened one. The DWORD bytes 41 00 42 00 are taken as
  // the two characters A and B, and the result keeps only the first.
  const Case cases[] = {
      {"NoKey", std::nullopt, L"", {"open"}},
      {"Fits", FakeRegistry::Value{settings::kRegSz, FakeRegistry::Utf16Bytes(L"abc")}, L"abc", once},
      {"OneTooLong", FakeRegistry::Value{settings::kRegSz, FakeRegistry::Utf16Bytes(L"abcd")}, L"", once},
      {"NoData", FakeRegistry::Value{settings::kRegSz, {}}, L"", once},
      // Not narrowed, as a read of the whole value would: "A", NUL, "B", NUL.
      {"DwordAsText", FakeRegistry::Value{settings::kRegDword, Bytes({0x41, 0, 0x42, 0})}, L"A", once},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    FakeRegistry registry;
    FakeStringResources strings;
    settings::MRegistry reader(sink, registry, strings);
    // Stored under the empty name, which is the key's default value. Skipping this for NoKey
    // leaves the key absent.
    if (c.stored) registry.SetRaw(RegRoot::CurrentUser, kKey, L"", c.stored->type, c.stored->data);

    EXPECT_EQ(reader.ReadValueString(RegRoot::CurrentUser, kKey, L"", 4), c.expected);
    EXPECT_EQ(Ops(registry), c.ops);
    EXPECT_EQ(registry.calls[0].access, 0x20009u);
    // Only a successful open is followed by a query, so without this condition the NoKey case
    // would index past the recorded calls.
    if (c.ops.size() > 1) {
      EXPECT_TRUE(registry.calls[1].withBuffer);
      EXPECT_EQ(registry.calls[1].size, 8u);  // four characters with the NUL, in bytes
    }
    EXPECT_EQ(registry.OpenHandles(), 0u);
    if (!c.stored) {
      EXPECT_FALSE(registry.HasKey(RegRoot::CurrentUser, kKey));  // a read creates nothing
    }
  }
}

// Three writes: one that succeeds, one whose create is refused and one whose set is refused. A
// refused write is told by the return value alone, with nothing sent to the sink.
TEST_F(SettingsRegistry, TheWriteCreatesWithAllAccessAndStoresTheStringWhole) {
  EXPECT_TRUE(reader.SetRegistryValueString(RegRoot::CurrentUser, kKey, L"", L"C:\\a.kdr"));
  EXPECT_EQ(Ops(registry), (std::vector<std::string>{"create", "set", "close"}));
  EXPECT_EQ(registry.calls[0].access, 0xF003Fu);
  EXPECT_EQ(registry.calls[1].size, 18u);  // eight characters and the NUL, in bytes
  const auto stored = registry.Get(RegRoot::CurrentUser, kKey, L"");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, settings::kRegSz);

  registry.calls.clear();
  registry.createResult = 5;
  EXPECT_FALSE(reader.SetRegistryValueString(RegRoot::CurrentUser, kKey, L"", L"C:\\b.kdr"));
  EXPECT_EQ(Ops(registry), std::vector<std::string>{"create"});  // no key: nothing set, nothing closed
  // The create has to succeed again, or the write would stop there and never reach the failing
  // set. That the key is closed after the failed set is checked by TearDown.
  registry.createResult = settings::kErrorSuccess;
  registry.setResult = 5;
  EXPECT_FALSE(reader.SetRegistryValueString(RegRoot::CurrentUser, kKey, L"", L"C:\\b.kdr"));
  EXPECT_TRUE(sink.reports.empty());
}

// ---- The builders -------------------------------------------------------------

using Builder = std::wstring (settings::MRegistry::*)(const std::wstring&);

struct BuilderCase {
  const char* name;
  Builder builder;
  // An empty name makes the builder fall back to Tarnwell.Application, as the Default cases show.
  std::wstring keyName;
  std::wstring key;
  std::wstring valueName;
  std::wstring stored;
  // Used only by the failure test. The texts are compared exactly, and some end in "()" while
  // others do not.
  std::wstring location;
};

// Both TEST_P bodies on this fixture run for each of the seven cases, once for the successful read
// and once for the failure.
class SettingsRegistryBuilder : public SettingsRegistry, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(SettingsRegistryBuilder, ReadsItsValueOfTheMachineKey) {
  const auto& c = GetParam();
  registry.SetString(RegRoot::LocalMachine, c.key, c.valueName, c.stored);
  // The same value per user is never read.
  registry.SetString(RegRoot::CurrentUser, c.key, c.valueName, L"per-user.txt");

  // The inner parentheses are required: a call binds tighter than .*, so without them the member
  // pointer itself would be called.
  EXPECT_EQ((reader.*c.builder)(c.keyName), c.stored);
  // At least two, because the next lines look at the open and the first query; the full sequence
  // is covered by the value tests.
  ASSERT_GE(registry.calls.size(), 2u);
  EXPECT_EQ(registry.calls[0].path, c.key);
  EXPECT_EQ(registry.calls[1].name, c.valueName);
  EXPECT_TRUE(sink.reports.empty());
}

// The cases append application name and subkey to this. A name goes in as it is: " My App\X "
// keeps its spaces, and its backslash adds one more key level.
const std::wstring kApps = L"Software\\Vorlane\\Applications\\";

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsRegistryBuilder,
    ::testing::Values(BuilderCase{"TemplatePath", &settings::MRegistry::GetTemplatePathFromRegistry,
                                  L"Test.Application", kApps + L"Test.Application\\TemplatePath", L"",
                                  L"D:\\Shared Templates", L"MRegistry::GetTemplatePathFromRegistry"},
                      BuilderCase{"TemplatePathDefault", &settings::MRegistry::GetTemplatePathFromRegistry, L"",
                                  kApps + L"Tarnwell.Application\\TemplatePath", L"", L"D:\\Shared Templates",
                                  L"MRegistry::GetTemplatePathFromRegistry"},
                      BuilderCase{"HelpFile", &settings::MRegistry::GetHelpFileNameFromRegistry, L"Test.Application",
                                  kApps + L"Test.Application\\Help\\HelpFile", L"", L"C:\\Help\\kdr.chm",
                                  L"MRegistry::GetHelpFileNameFromRegistry()"},
                      BuilderCase{"HelpFileDefault", &settings::MRegistry::GetHelpFileNameFromRegistry, L"",
                                  kApps + L"Tarnwell.Application\\Help\\HelpFile", L"", L"C:\\Help\\kdr.chm",
                                  L"MRegistry::GetHelpFileNameFromRegistry()"},
                      BuilderCase{"Extension", &settings::MRegistry::GetAppExtensionFromRegistry, L"Test.Application",
                                  kApps + L"Test.Application\\Setup", L"ApplicationExtension", L"kdx",
                                  L"MRegistry::GetAppExtensionFromRegistry"},
                      BuilderCase{"ExtensionDefault", &settings::MRegistry::GetAppExtensionFromRegistry, L"",
                                  kApps + L"Tarnwell.Application\\Setup", L"ApplicationExtension", L".kdx",
                                  L"MRegistry::GetAppExtensionFromRegistry"},
                      BuilderCase{"NameInsertedUnchanged", &settings::MRegistry::GetAppExtensionFromRegistry,
                                  L" My App\\X ", kApps + L" My App\\X \\Setup", L"ApplicationExtension", L".kdx",
                                  L"MRegistry::GetAppExtensionFromRegistry"}),
    [](const auto& test) { return std::string(test.param.name); });

// A builder's own steps fail only for want of memory: reported under the
// builder's own location, and nothing read.
TEST_P(SettingsRegistryBuilder, ReportsItsOwnFailureUnderItsLocation) {
  const auto& c = GetParam();
  // The value is present, so the empty result below can come only from the failure and not from a
  // missing value.
  registry.SetString(RegRoot::LocalMachine, c.key, c.valueName, c.stored);
  // Has to be the last step before the call, since an allocation made in between would use up the
  // failure. The builder gets c.keyName by reference, so passing it allocates nothing.
  FailNextAllocation();
  EXPECT_EQ((reader.*c.builder)(c.keyName), L"");
  // Shows that the failure was really consumed; if it were still pending, the builder would not
  // have allocated and the test would prove nothing.
  EXPECT_FALSE(AllocationFailurePending());
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].location, c.location);
  EXPECT_EQ(sink.reports[0].failure.number, err::kOutOfMemory);
  EXPECT_TRUE(registry.calls.empty());
}

struct HelpCase {
  const char* name;
  // No value stores nothing at all, while an empty string stores a value that is empty. Both have
  // to give empty text.
  std::optional<std::wstring> stored;
  std::wstring expected;
};

class SettingsRegistryHelpFile : public SettingsRegistry, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(SettingsRegistryHelpFile, AppendsChmOnlyToAValueWithoutAnyDot) {
  const auto& c = GetParam();
  if (c.stored) {
    registry.SetString(RegRoot::LocalMachine, kApps + L"Test.Application\\Help\\HelpFile", L"", *c.stored);
  }
  EXPECT_EQ(reader.GetHelpFileNameFromRegistry(L"Test.Application"), c.expected);
  EXPECT_TRUE(sink.reports.empty());
}

// A dot anywhere counts, not just one in the file name: "C:\Help.d\kdr" stays without an
// extension, and "kdr." stays as it is. Empty text has no dot either but must not turn into
// ".chm".
INSTANTIATE_TEST_SUITE_P(Settings, SettingsRegistryHelpFile,
                         ::testing::Values(HelpCase{"NoDot", L"C:\\Help\\kdr", L"C:\\Help\\kdr.chm"},
                                           HelpCase{"DotInFolderOnly", L"C:\\Help.d\\kdr", L"C:\\Help.d\\kdr"},
                                           HelpCase{"OtherExtension", L"C:\\Help\\kdr.hlp", L"C:\\Help\\kdr.hlp"},
                                           HelpCase{"TrailingDot", L"kdr.", L"kdr."},
                                           HelpCase{"EmptyValueIsNoFile", L"", L""},
                                           HelpCase{"MissingValueIsNoFile", std::nullopt, L""}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kdr::test
