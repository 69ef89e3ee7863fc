// The Windows OS adapters against the real platform: the registry, a real
// resource-only library, shortcut files, the folder test, the safe copy, the
// GUI font and the desktop calls, each through the core code that uses them.
#include <gtest/gtest.h>

#include "base/win32/WinApi.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "browser/ResolveLink.h"
#include "browser/win32/Win32Browser.h"
#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "dialog/ValidatePath.h"
#include "dialog/win32/Win32Desktop.h"
#include "dialog/win32/Win32FileSystem.h"
#include "fakes/FakeFonts.h"
#include "fakes/RecordingSink.h"
#include "fakes/ShellLinks.h"
#include "settings/MI18NUtilities.h"
#include "settings/MRegistry.h"
#include "settings/win32/Win32Settings.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test {
namespace {

using browser::win32::Win32ShellFactory;
using dialog::win32::Win32FileSystem;
using kdr::win32::ComApartment;
using kdr::win32::ComPtr;
using kdr::win32::UniqueFile;
using kdr::win32::UniqueKey;
using kdr::win32::UniqueWindow;
using settings::RegRoot;
using settings::win32::Win32FontServices;
using settings::win32::Win32Registry;
using settings::win32::Win32StringResources;
using winsupport::ExecutableFolder;
using winsupport::MakeShortcut;

// Both names are spelled with escapes, so they come out the same whatever encoding the compiler
// assumes for the source.
constexpr wchar_t kJapaneseFolder[] = L"\u30c6\u30f3\u30d7\u30ec\u30fc\u30c8";  // "template"
constexpr wchar_t kJapaneseFile[] = L"\u8a2d\u8a08\u56f3.kdr";                  // "drawing"
// The location that a failed link resolution carries in its report; the shortcut tests compare it
// with what the sink recorded.
constexpr wchar_t kResolveLinkLocation[] = L"kdrFileNew.FFileNew ResolveLink";

// Traces and failure messages go out as UTF-8, so a Japanese path stays readable there. The help
// tests also use it to spell the file name they expect in the record.
std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

// Creates the file or empties an existing one, then writes the bytes. The assertions leave just
// this helper: a caller goes on after a failure, with the test already marked as failed.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  DWORD written = 0;
  {
    // The inner scope closes the file before the count is checked. While it is open the share mode
    // of 0 keeps every other open out, so a handle left behind would make the next copy or read of
    // the file fail.
    const UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << Narrow(path);
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // Stays 0 when WriteFile fails, so this one comparison covers both a failed and a short write.
  ASSERT_EQ(written, bytes.size());
}

// Gives nothing when the file cannot be opened and an empty string when it is empty. A comparison
// with expected text thus fails for a missing file instead of passing for an empty one.
std::optional<std::string> ReadBytes(const std::wstring& path) {
  // Sharing for reading alone makes the open fail while anyone still holds the file open for
  // writing, so a copy that forgot to close its target would show up here.
  const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string out;
  char buffer[4096];
  // ReadFile reports the end of the file as a success with 0 bytes, hence the second condition in
  // the loop. A read error ends the loop too and leaves what was read so far.
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

// A fresh folder under the user's temporary folder, removed with all in it.
class TempDir : public winsupport::TempFolder {
 public:
  TempDir() : winsupport::TempFolder(L"kdr-os") {}
};

// Whether the text survives the system's narrow code page.
bool FitsCodePage(const std::wstring& text) {
  // The null target and the size of 0 make the call measure without writing. WC_NO_BEST_FIT_CHARS
  // matters: without it a character could be replaced by a lookalike and not count as lost. Under
  // code page 1252 the accented names below fit and the Japanese ones do not.
  BOOL lost = FALSE;
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                        &lost);
  return !lost;
}

// ---------------------------------------------------------------------------
// Registry

constexpr wchar_t kTestKey[] = L"Software\\kdrFileNew412 Win32Os tests";
// Both test keys are deleted with all below them before and after each test, so these names must
// not belong to anything real.
constexpr wchar_t kTestApplication[] = L"kdrWin32OsTest.Application";
// The name is appended without a separator, so kApplicationsKey has to bring its own closing
// backslash.
const std::wstring kTestApplicationKey = std::wstring(settings::kApplicationsKey) + kTestApplication;

// Runs the registry port and the reader against the real registry. Some tests write under
// HKEY_LOCAL_MACHINE, so the process needs the right to do that; without it WriteRaw fails at
// creating the key.
class Win32OsRegistry : public ::testing::Test {
 protected:
  // Clears what an interrupted earlier run may have left, so each test starts without the keys.
  void SetUp() override { TearDown(); }
  // Results are ignored because the keys are often absent. RegDeleteKeyW refuses a key that has
  // subkeys, which lets the shared parents survive when something else lives below them; it is
  // also why the inner parent has to go before the outer one.
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestApplicationKey.c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTestApplicationKey.c_str());
    // Only when nothing else lives there.
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Vorlane\\Applications");
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Vorlane");
  }

  // Written through the port, as the last template used is.
  void WriteText(RegRoot root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    // Starts out empty and closes through the port. It is declared before the call that fills it,
    // so the key is closed on every way out, a failed assertion included.
    settings::UniqueRegKey key(0, &registry);
    ASSERT_EQ(registry.CreateKey(root, subkey, settings::kKeyAllAccess, *key.put()), settings::kErrorSuccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(registry.SetStringValue(key.get(), name, value), settings::kErrorSuccess);
  }
  // Written straight to the platform, for values the port never writes.
  static void WriteRaw(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
                       DWORD size) {
    UniqueKey key;
    // Creates the missing keys on the path and opens those that exist, so several calls with one
    // subkey add values side by side.
    ASSERT_EQ(::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and is the caller's to get right. Strings count their NUL in, except
    // where a test wants a value without one.
    ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }

  Win32Registry registry;
  Win32StringResources strings;
  RecordingSink sink;
  // Built from the three members above, so it has to stay below them: members are made in the
  // order of their declaration and destroyed in reverse.
  settings::MRegistry reader{sink, registry, strings};
};

// Makes the round trip through the project's own code, then asks the platform for type and size. A
// mistake made the same way in writing and reading would cancel out in the first check and show in
// the second.
TEST_F(Win32OsRegistry, TextWrittenUnderTheCurrentUserReadsBackWhole) {
  const std::wstring subkey = std::wstring(kTestKey) + L"\\" + kTestApplication + L"\\LastTemplateUsed";
  const std::wstring japanese = std::wstring(L"C:\\") + kJapaneseFolder + L"\\" + kJapaneseFile;
  struct Case {
    const wchar_t* name;
    std::wstring value;
  };
  const Case cases[] = {
      {L"", L"D:\\Templates\\Letter.kdr"},  // the key's default value
      {L"Japanese", japanese},
      {L"Accented", L"C:\\Mod\u00e8les\\Gr\u00f6\u00dfe.kdr"},
      {L"Empty", L""},
      {L"Long", std::wstring(1000, L'x')},
  };
  // All cases share one key and differ in the value's name, so none overwrites another.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    WriteText(RegRoot::CurrentUser, subkey, c.name, c.value);
    EXPECT_EQ(reader.GetRegistryValueString(RegRoot::CurrentUser, subkey, c.name), c.value);

    // As stored: REG_SZ with its NUL, the size in bytes.
    DWORD type = 0;
    DWORD size = 0;
    // With no data buffer the call gives type and size alone. RRF_NOEXPAND keeps an expandable
    // string under its own type, so it could not pass for REG_SZ.
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), c.name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The empty text takes (0 + 1) * 2 = 2 bytes, the long one (1000 + 1) * 2 = 2002.
    EXPECT_EQ(size, (c.value.size() + 1) * sizeof(wchar_t));
  }
  // The reader reports its failures to the sink instead of throwing them at the test, so an empty
  // sink is part of the result.
  EXPECT_TRUE(sink.reports.empty());
}

// The key the last template is written under is kept on disk: a volatile
// one would go at log-off, and with it what the user chose. Only a kept key
// may have a kept key below it.
TEST_F(Win32OsRegistry, TheWrittenKeyOutlivesTheSession) {
  const std::wstring subkey = std::wstring(kTestKey) + L"\\Kept";
  settings::UniqueRegKey key(0, &registry);
  ASSERT_EQ(registry.CreateKey(RegRoot::CurrentUser, subkey, settings::kKeyAllAccess, *key.put()),
            settings::kErrorSuccess);
  UniqueKey child;
  EXPECT_EQ(::RegCreateKeyExW(reinterpret_cast<HKEY>(key.get()), L"Child", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, child.put(), nullptr),
            ERROR_SUCCESS);
}

// 510 bytes hold 255 UTF-16 units, one of them the NUL. A text of 254 characters just fits; one of
// 255 needs (255 + 1) * 2 = 512 bytes and is refused with that number.
TEST_F(Win32OsRegistry, A510ByteBufferHolds254CharactersAndTheirNul) {
  const std::wstring subkey = std::wstring(kTestKey) + L"\\Limit";
  struct Case {
    std::size_t chars;
    long status;
    std::uint32_t size;
  };
  const Case cases[] = {
      {254, settings::kErrorSuccess, 510}, {255, settings::kErrorMoreData, 512},  // the size it would need
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chars);
    // One UTF-16 unit per character but outside ASCII, so a mix-up of bytes and characters would
    // show in the text as well as in the size.
    const std::wstring value(c.chars, L'\u00e9');
    // The second case replaces the value of the first under the same name.
    WriteText(RegRoot::CurrentUser, subkey, L"LastTemplateUsed", value);
    settings::UniqueRegKey key(0, &registry);
    ASSERT_EQ(registry.OpenKey(RegRoot::CurrentUser, subkey, settings::kKeyReadNoNotify, *key.put()),
              settings::kErrorSuccess);
    std::vector<std::byte> buffer(510);
    std::uint32_t type = 0;
    // Goes in as the room in the buffer and comes back as the bytes stored, or as the bytes needed
    // when the room is too small.
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(registry.QueryValue(key.get(), L"LastTemplateUsed", type, buffer.data(), size), c.status);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, settings::kRegSz);
    // After kErrorMoreData the content of the buffer is not defined, so the text is compared on
    // success alone. The count passed leaves out the NUL.
    if (c.status == settings::kErrorSuccess) {
      EXPECT_EQ(FromUtf16Le(buffer.data(), c.chars), value);
    }
  }
}

// Pins how the reader turns any stored type into text: strings as UTF-16, other data as narrow
// bytes, and in both the last character dropped as if it were the NUL. Where it is no NUL, a real
// character goes.
TEST_F(Win32OsRegistry, MachineValuesAreReadByTheRules) {
  const std::wstring subkey = kTestApplicationKey + L"\\Rules";
  const DWORD abc = 0x00434241;       // "ABC" and a NUL, little-endian
  const DWORD innerNul = 0x00410042;  // "B", NUL, "A", NUL
  const wchar_t noNul[] = {L'a', L'b', L'c'};
  const wchar_t onlyNul[] = {L'\0'};
  const std::wstring japanese = std::wstring(L"D:\\") + kJapaneseFolder;
  const wchar_t expand[] = L"%TEMP%\\Templates";
  // The number lies in memory as the bytes 41 42 43 00. Dropping the last leaves "ABC".
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"Dword", REG_DWORD, &abc, sizeof abc);
  // In memory 42 00 41 00: the closing 00 is dropped, the one in the middle stays part of the
  // text.
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"InnerNul", REG_DWORD, &innerNul, sizeof innerNul);
  // A value that exists but holds 0 bytes, unlike the missing one below. There is no last
  // character to drop here, and the result must still be empty.
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"NoData", REG_BINARY, nullptr, 0);
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"OnlyNul", REG_SZ, onlyNul, sizeof onlyNul);
  // Six bytes, three characters and no terminator.
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"NoNul", REG_SZ, noNul, sizeof noNul);
  // The size of a std::wstring leaves out its NUL, so one is added before the count becomes bytes.
  // The arrays around it can use sizeof, which includes theirs.
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"Japanese", REG_SZ, japanese.c_str(),
           static_cast<DWORD>((japanese.size() + 1) * sizeof(wchar_t)));
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"Expand", REG_EXPAND_SZ, expand, sizeof expand);

  // The data less its last character, as the platform sizes it: Windows
  // gives the three characters stored, some Wine versions count a NUL they
  // add, so the reader keeps all three.
  DWORD noNulSize = 0;
  {
    // Closed at the end of the inner scope, before the reader opens the same key.
    UniqueKey rules;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_QUERY_VALUE, rules.put()), ERROR_SUCCESS);
    EXPECT_EQ(::RegQueryValueExW(rules.get(), L"NoNul", nullptr, nullptr, nullptr, &noNulSize), ERROR_SUCCESS);
  }
  // A size of 6 means three characters, and the reader cuts the "c". A size of 8 means a NUL was
  // counted, and the cut takes that instead.
  const std::wstring noNulExpected = noNulSize > sizeof noNul ? L"abc" : L"ab";

  struct Case {
    std::wstring key;
    const wchar_t* name;
    std::wstring expected;
  };
  // The text with a NUL inside needs the constructor with a length; made from the pointer alone it
  // would end after "B" and the case would expect too little.
  const Case cases[] = {
      {kTestApplicationKey + L"\\Missing", L"", L""},
      {subkey, L"Missing", L""},
      {subkey, L"Dword", L"ABC"},  // its bytes as narrow text, less the last
      {subkey, L"InnerNul", std::wstring(L"B\0A", 3)},
      {subkey, L"NoData", L""},
      {subkey, L"OnlyNul", L""},
      {subkey, L"NoNul", noNulExpected},  // a string without its NUL loses a character
      {subkey, L"Japanese", japanese},
      {subkey, L"Expand", expand},  // left unexpanded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.key + L" / " + c.name));
    EXPECT_EQ(reader.GetRegistryValueString(RegRoot::LocalMachine, c.key, c.name), c.expected);
  }
  // A missing key or value is an ordinary answer, so none of the cases may leave a report.
  EXPECT_TRUE(sink.reports.empty());
}

// Each builder puts its own subkey behind the application's key. The template path and the help
// file are default values, the extension is a named value under Setup.
TEST_F(Win32OsRegistry, TheBuildersReadTheApplicationsKeys) {
  // Stored without an extension; the builder appends ".chm", as the expectation below shows.
  const std::wstring helpFile = L"C:\\Program Files\\Vorlane\\Help\\manual";
  const std::wstring templates = std::wstring(L"C:\\") + kJapaneseFolder;
  const wchar_t extension[] = L"kdr";
  WriteRaw(HKEY_LOCAL_MACHINE, kTestApplicationKey + L"\\TemplatePath", L"", REG_SZ, templates.c_str(),
           static_cast<DWORD>((templates.size() + 1) * sizeof(wchar_t)));
  WriteRaw(HKEY_LOCAL_MACHINE, kTestApplicationKey + L"\\Help\\HelpFile", L"", REG_SZ, helpFile.c_str(),
           static_cast<DWORD>((helpFile.size() + 1) * sizeof(wchar_t)));
  WriteRaw(HKEY_LOCAL_MACHINE, kTestApplicationKey + L"\\Setup", L"ApplicationExtension", REG_SZ, extension,
           sizeof extension);

  EXPECT_EQ(reader.GetTemplatePathFromRegistry(kTestApplication), templates);
  EXPECT_EQ(reader.GetHelpFileNameFromRegistry(kTestApplication), helpFile + L".chm");
  EXPECT_EQ(reader.GetAppExtensionFromRegistry(kTestApplication), L"kdr");
  // An application without any keys gives an empty extension and no report.
  EXPECT_EQ(reader.GetAppExtensionFromRegistry(L"kdrWin32OsTest.Absent"), L"");
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Win32OsRegistry, NoKeyIsHeldAfterAFailedOpenAndCallsOnNoKeyFail) {
  // Any value other than 0 will do: it shows that the failed open overwrites the variable. Left as
  // it was, an owner would later try to close a key it never got.
  settings::RegKey key = 12345;
  EXPECT_EQ(
      registry.OpenKey(RegRoot::LocalMachine, kTestApplicationKey + L"\\Nowhere", settings::kKeyReadNoNotify, key),
      settings::kErrorFileNotFound);
  EXPECT_EQ(key, 0u);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // The port's own "no key" must come back as an error code from each of these calls, with neither
  // a crash nor a success.
  EXPECT_EQ(registry.QueryValue(0, L"", type, nullptr, size), settings::kErrorInvalidHandle);
  EXPECT_EQ(registry.SetStringValue(0, L"", L"x"), settings::kErrorInvalidHandle);
  EXPECT_EQ(registry.CloseKey(0), settings::kErrorInvalidHandle);
}

TEST_F(Win32OsRegistry, NarrowBytesFollowTheSystemCodePage) {
  EXPECT_EQ(registry.NarrowToText(""), L"");
  // The length is given on both sides, so a NUL in the middle has to be converted like any other
  // byte and must not end the text.
  EXPECT_EQ(registry.NarrowToText(std::string("A\0B", 3)), std::wstring(L"A\0B", 3));
  // What a byte above 7F means depends on the machine, so these bytes are checked under two known
  // code pages and skipped elsewhere. In 1252 the byte 80 is the euro sign, while in Latin-1 it
  // would be a control character, so the pair tells the two apart.
  if (::GetACP() == 1252) {
    EXPECT_EQ(registry.NarrowToText("\xe9\x80"), L"\u00e9\u20ac");
  } else if (::GetACP() == 932) {
    // Two bytes make one character here. The second pair ends in 7B, which alone is an ASCII
    // brace, so a conversion byte by byte would give something else.
    EXPECT_EQ(registry.NarrowToText("\x93\xfa\x96\x7b"), L"\u65e5\u672c");  // "Japan" in Shift-JIS
  }
}

// ---------------------------------------------------------------------------
// String resources

// The 600 characters of id 1100, as the resource script spells them.
std::wstring LongString() {
  // Sixty units of ten characters: three digits, a colon, five equal letters and a bar. The first
  // is "000:aaaaa|"; the letters start again after "z", so number 27 is "027:bbbbb|". The digits
  // show at which place a text was cut.
  std::wstring out;
  for (int i = 0; i < 60; ++i) {
    // Ten characters and their NUL fit with room to spare, as the number stays below 60 and so
    // never needs more than three digits.
    wchar_t unit[16];
    const wchar_t letter = static_cast<wchar_t>(L'a' + i % 26);
    std::swprintf(unit, 16, L"%03d:%lc%lc%lc%lc%lc|", i, letter, letter, letter, letter, letter);
    out += unit;
  }
  return out;
}

// Loads the resource-only library afresh for each test and frees it afterwards.
class Win32OsStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    library = strings.LoadLibraryAsData(ExecutableFolder() + L"\\test_strings.dll");
    // A fatal failure here skips the test's body, but TearDown still runs and then frees handle 0,
    // which the adapter ignores.
    ASSERT_NE(library, 0u) << "test_strings.dll belongs beside the test executable";
  }
  void TearDown() override { strings.FreeLibrary(library); }

  Win32Registry registry;
  Win32StringResources strings;
  RecordingSink sink;
  settings::MRegistry reader{sink, registry, strings};
  settings::ModuleHandle library = 0;
};

TEST_F(Win32OsStrings, TheLibrarysStringsComeBackExactly) {
  // Guards the expectation itself: a change to the helper's format would otherwise look like a
  // fault of the lookup.
  ASSERT_EQ(LongString().size(), 600u);
  struct Case {
    std::int32_t id;
    std::wstring text;
  };
  // The long text is cut at 499 characters, 49 whole units and nine characters of the next, so it
  // ends in "049:xxxxx" without the bar. The last two ids show that a string the library lacks
  // gives an empty text, even when the executable has one under that id.
  const Case cases[] = {
      {1001, L"Registry Templates"},
      {1002, L"New"},
      {1003, L"&Templates:"},
      {1004, L"OK"},
      {1005, L"Cancel"},
      {1006, L"Set as &Default"},
      {1007, L"&Help"},
      {1008, L"\u6a19\u6e96\u30c6\u30f3\u30d7\u30ec\u30fc\u30c8"},
      {1100, LongString().substr(0, 499)},  // cut to what the lookup holds
      {1099, L""},                          // no such id
      {1009, L""},                          // only the executable has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(reader.GetResourceString(library, c.id), c.text);
  }
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Win32OsStrings, LoadStringCopiesAtMostTheBufferLessItsNul) {
  wchar_t buffer[8];
  // The marks show which places the call wrote to.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // "Cancel" into room for 4: three characters and the NUL, and the count returned leaves the NUL
  // out. The mark after them must still stand.
  EXPECT_EQ(strings.LoadString(library, 1005, buffer, 4), 3);
  EXPECT_EQ(std::wstring(buffer, 5), std::wstring(L"Can\0#", 5));

  // No room at all: nothing written, not even the pointer LoadStringW would store.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // Given a size of 0, LoadStringW stores a pointer to the resource in the buffer. That would
  // overwrite the first marks, so the adapter has to answer before it gets that far.
  EXPECT_EQ(strings.LoadString(library, 1005, buffer, 0), 0);
  EXPECT_EQ(std::wstring(buffer, 8), std::wstring(8, L'#'));
  EXPECT_EQ(strings.LoadString(library, 1005, nullptr, 500), 0);
}

// The fixture holds the library while this runs, so a null handle means that it is not listed as a
// module, not that it was never loaded.
TEST_F(Win32OsStrings, TheLibraryIsLoadedAsDataOnly) {
  // A data file is no module of the process: its code never ran.
  EXPECT_EQ(::GetModuleHandleW(L"test_strings.dll"), nullptr);
}

TEST_F(Win32OsStrings, ALibraryThatCannotLoadGivesNoHandle) {
  TempDir dir;
  // Present and named like a library, but its content is plain text, so the load fails on the
  // format and not on the path.
  const std::wstring notALibrary = dir.File(L"kdrFileNew_0409.dll", "not a library");
  EXPECT_EQ(strings.LoadLibraryAsData(dir / L"kdrFileNew_0411.dll"), 0u);  // missing
  EXPECT_EQ(strings.LoadLibraryAsData(notALibrary), 0u);
  EXPECT_EQ(strings.LoadLibraryAsData(L""), 0u);
  strings.FreeLibrary(0);  // ignored
}

TEST_F(Win32OsStrings, ModuleZeroIsTheProcesssExecutable) {
  // LoadStringW with a null instance looks in the executable that started
  // the process, as after a failed load of the library.
  EXPECT_EQ(reader.GetResourceString(0, 1009), L"from the test executable");
  EXPECT_EQ(reader.GetResourceString(0, 1002), L"");
  EXPECT_TRUE(sink.reports.empty());
}

// ---------------------------------------------------------------------------
// Shortcuts and the folder test

// Each case without and within a reuse scope (a fill's): what each call
// gives and reports is the same.
class Win32OsShell : public ::testing::TestWithParam<bool> {
 protected:
  // Declared first and so destroyed last: the shell objects that the factory and the scope may
  // hold have to be released before COM is left.
  ComApartment com;
  TempDir dir;
  Win32ShellFactory shells;
  // The scope lasts as long as this pointer. It comes after the factory it was taken from, so it
  // ends before the factory goes.
  std::shared_ptr<void> fill = GetParam() ? shells.Reuse() : nullptr;
  RecordingSink sink;
};
INSTANTIATE_TEST_SUITE_P(OnItsOwnAndInAFill, Win32OsShell, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           // Gives the two runs of each test readable names in place of 0 and 1.
                           return std::string(param.param ? "InAFill" : "OnItsOwn");
                         });

// A shortcut gives the path stored in it, for a file, a folder and a target that no longer exists.
TEST_P(Win32OsShell, ShortcutsGiveTheirStoredTargets) {
  const std::wstring file = dir.File(L"Targets\\Letter.kdr");
  const std::wstring folder = dir.Folder(L"Targets\\Office");
  dir.Folder(L"Links");
  struct Case {
    std::wstring link;
    std::wstring target;
  };
  // The third entry is picked by its index further down, so new cases belong at the end.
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
  // Done after the shortcuts are made, since they are all created while their targets exist. From
  // here on the resolution can rely on the stored path alone.
  ASSERT_TRUE(::DeleteFileW(cases[2].target.c_str()));

  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.link));
    EXPECT_EQ(browser::ResolveLink(sink, shells, dir / c.link), c.target);
  }
  EXPECT_TRUE(sink.reports.empty());
}

// Unlike a missing item, a file that is there but cannot be read as a shortcut is a failure and is
// reported once.
TEST_P(Win32OsShell, AFileThatOnlyLooksLikeAShortcutGivesNothingAndOneReport) {
  const std::wstring fake = dir.File(L"x.lnk", "this is no shortcut");
  EXPECT_EQ(browser::ResolveLink(sink, shells, fake), L"");
  ASSERT_EQ(sink.Locations(), std::vector<std::wstring>{kResolveLinkLocation});
  // The number itself is left open; the side-by-side test below asks that it be the same with and
  // without a reuse scope.
  EXPECT_NE(sink.reports[0].failure.number, 0);
}

// Each would take the process down inside the platform's shortcut parser.
TEST_P(Win32OsShell, AShortcutThatTheStrictReaderRefusesIsAFailureOfTheResolution) {
  for (const auto& hostile : HostileShortcuts()) {
    SCOPED_TRACE(hostile.name);
    // A sink for each sample, so the check for exactly one report is not disturbed by the samples
    // before it.
    RecordingSink one;
    // Every sample goes under the same name. Within a reuse scope the folder is then already known
    // while the content of the file has changed.
    const std::wstring link = dir.File(L"Evil.kdr.lnk", std::string(hostile.bytes.begin(), hostile.bytes.end()));
    EXPECT_EQ(browser::ResolveLink(one, shells, link), L"");
    ASSERT_EQ(one.Locations(), std::vector<std::wstring>{kResolveLinkLocation});
    // This number marks the refusal by the strict reader, made before the platform's parser sees
    // the bytes.
    EXPECT_EQ(one.reports[0].failure.number, err::kInvalidFileFormat);
  }
}

// Nothing to resolve is an everyday answer: empty text and a silent sink.
TEST_P(Win32OsShell, AMissingFolderOrItemGivesNothingWithoutAReport) {
  // A real shortcut of the same name makes the first and last cases meaningful: it must not be
  // found by way of a wrong or missing folder part.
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
  // Read first, so that within a reuse scope the folder has already been opened when the next file
  // disappears.
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"One.lnk"), target);
  // Deleted after that first read. An answer taken from what was known of the folder then would
  // still give the target.
  ASSERT_TRUE(::DeleteFileW((dir / L"Gone.lnk").c_str()));
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"Gone.lnk"), L"");
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"Two.lnk"), target);
  // Checked before the false shortcut is read, so the single report below can come from no other
  // file.
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"Fake.lnk"), L"");
  ASSERT_EQ(sink.Locations(), std::vector<std::wstring>{kResolveLinkLocation});
  // The same report as the file gives on its own.
  RecordingSink alone;
  // A factory without a reuse scope serves as the yardstick; number and description must match in
  // both runs of this test.
  Win32ShellFactory fresh;
  EXPECT_EQ(browser::ResolveLink(alone, fresh, dir / L"Fake.lnk"), L"");
  ASSERT_EQ(alone.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].failure.number, alone.reports[0].failure.number);
  EXPECT_EQ(sink.reports[0].failure.description, alone.reports[0].failure.description);
  EXPECT_EQ(browser::ResolveLink(sink, shells, dir / L"One.lnk"), target) << "and the next still resolves";
}

// The folder test through the Scripting Runtime.
class Win32OsFolders : public ::testing::Test {
 protected:
  // First in, last out: the COM object behind the folder test must not outlive the apartment.
  ComApartment com;
  TempDir dir;
  RecordingSink sink;
};

// The path comes back without its outer spaces and one closing backslash when it names a folder,
// and empty otherwise.
TEST_F(Win32OsFolders, OnlyAnExistingFolderPasses) {
  Win32FileSystem files;
  const std::wstring folder = dir.Folder(L"Templates");
  const std::wstring japanese = dir.Folder(kJapaneseFolder);
  const std::wstring file = dir.File(L"Templates\\a.kdr");
  struct Case {
    std::wstring given;
    std::wstring expected;
  };
  // Traced for the third case: the spaces go first, then the backslash they had hidden, which
  // leaves the bare folder. With two backslashes one remains, and the platform still takes that
  // path for the folder.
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
  // A path that is no folder is an answer, not a failure, so nothing is reported for it.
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
  // Has outer spaces and a backslash that the normal path would remove, so an unchanged result
  // shows that the failure gives back the original text and not the trimmed one.
  const std::wstring given = L"  " + dir.Folder(L"Templates") + L"\\ ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink reports;
    // The class to create is passed in here; the other tests use the default.
    Win32FileSystem files(c.tester);
    EXPECT_EQ(dialog::ValidatePath(reports, files, given), given);
    ASSERT_EQ(reports.Locations(), std::vector<std::wstring>{L"kdrFileNew.FFileNew ValidatePath"});
    EXPECT_EQ(reports.reports[0].failure.number, c.number);
  }
}

TEST(Win32OsFolderTester, TheScriptingRuntimeIsThere) {
  // Otherwise the tests above would test nothing but the report.
  ComApartment com;
  // Declared after the apartment, so it is released before COM is left.
  ComPtr<IDispatch> files;
  EXPECT_HRESULT_SUCCEEDED(::CoCreateInstance(dialog::win32::kFileSystemObjectClsid, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IDispatch, reinterpret_cast<void**>(files.GetAddressOf())));
}

// ---------------------------------------------------------------------------
// The safe copy

class Win32OsCopy : public ::testing::Test {
 protected:
  // 0 when the copy succeeded, else the number it failed with.
  std::int32_t Copy(const std::wstring& source, const std::wstring& target) {
    // Turns the exception into a number that a table of cases can hold. Any other kind of
    // exception passes through and fails the test.
    try {
      files.CopyFile(source, target);
      return 0;
    } catch (const Failure& f) {
      // An EXPECT because the function returns a value, which the ASSERT forms do not allow. It
      // holds for every failure in the tests below: each must bring a description.
      EXPECT_FALSE(f.details().description.empty());
      return f.details().number;
    }
  }
  ComApartment com;
  TempDir dir;
  Win32FileSystem files;
};

// Runs the copy twice on the same pair, first with no target there, then over the one just made.
TEST_F(Win32OsCopy, ANewTargetIsMadeAndAnOldOneReplaced) {
  const std::wstring source = dir.File(L"Branch\\Sub\\Letter.kdr", "the template");
  const std::wstring target = dir / L"Branch\\normal.kdr";
  ASSERT_EQ(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "the template");

  WriteBytes(source, "the template, changed");
  ASSERT_EQ(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "the template, changed");
  EXPECT_EQ(ReadBytes(source), "the template, changed");
  // The expected names stand in code unit order, so the capital S comes before the small n. A
  // temporary file left beside the target would show up as a third name.
  EXPECT_EQ(dir.Names(L"Branch"), (std::vector<std::wstring>{L"Sub", L"normal.kdr"}));  // nothing left over
}

TEST_F(Win32OsCopy, ACopyOntoItselfIsRefusedAndLeavesTheFile) {
  const std::wstring source = dir.File(L"Branch\\normal.kdr", "precious");
  // Made so that the spelling with ".." below passes through a folder that exists.
  dir.Folder(L"Branch\\Sub");
  // Four ways to write one path: as it is, in capitals, through a subfolder and back, and with a
  // forward slash. Comparing the strings as given would miss all but the first.
  const std::wstring spellings[] = {
      source,
      dir / L"BRANCH\\NORMAL.KDR",
      dir / L"Branch\\Sub\\..\\normal.kdr",
      dir / L"Branch/normal.kdr",
  };
  for (const std::wstring& target : spellings) {
    SCOPED_TRACE(Narrow(target));
    EXPECT_EQ(Copy(source, target), err::kPermissionDenied);
    // Checked after each attempt: a copy that opened its target for writing before noticing would
    // have emptied the source.
    EXPECT_EQ(ReadBytes(source), "precious");
  }
  EXPECT_EQ(dir.Names(L"Branch"), (std::vector<std::wstring>{L"Sub", L"normal.kdr"}));
}

// Two names for one file with nothing in common in their paths, so the refusal has to rest on the
// identity of the file.
TEST_F(Win32OsCopy, ACopyOntoAHardLinkOfTheSourceIsRefused) {
  const std::wstring source = dir.File(L"a.kdr", "precious");
  const std::wstring link = dir / L"normal.kdr";
  // Not every file system has hard links; without one there is nothing to test.
  if (!::CreateHardLinkW(link.c_str(), source.c_str(), nullptr)) GTEST_SKIP() << "no hard links here";
  EXPECT_EQ(Copy(source, link), err::kPermissionDenied);
  EXPECT_EQ(ReadBytes(source), "precious");
}

TEST_F(Win32OsCopy, AFailedCopyLeavesTheTargetWholeAndNothingBehind) {
  const std::wstring target = dir.File(L"Branch\\normal.kdr", "the old default");
  const std::wstring readOnlyTarget = dir.File(L"Locked\\normal.kdr", "locked default");
  const std::wstring source = dir.File(L"Letter.kdr", "the template");
  // Stops the test if the attribute cannot be set, as the case that relies on it would then
  // overwrite the file.
  ASSERT_TRUE(::SetFileAttributesW(readOnlyTarget.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Case {
    std::wstring source;
    std::wstring target;
    std::int32_t number;
  };
  // The number tells which side failed: a source that is missing, empty or a folder is "not
  // found"; a target that exists but may not be replaced is "permission denied"; a target with no
  // folder or no file name is a path error.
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
  // All cases run on the same tree without a reset, since none may change it. The checks after the
  // loop therefore cover every attempt at once.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.source + L" -> " + c.target));
    EXPECT_EQ(Copy(c.source, c.target), c.number);
  }
  EXPECT_EQ(ReadBytes(target), "the old default");
  EXPECT_EQ(ReadBytes(readOnlyTarget), "locked default");
  // Lists the root and both folders, so a leftover is found wherever a failed copy might have put
  // it.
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
  const UniqueFile held(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
      const UniqueFile made(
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

// Read-only stops a file from being replaced but must not stop it from being read, so this copy
// succeeds.
TEST_F(Win32OsCopy, AReadOnlySourceIsCopiedAndJapaneseNamesKept) {
  // Two bytes above 7F as content, which must arrive unchanged.
  const std::wstring source = dir.File(std::wstring(kJapaneseFolder) + L"\\" + kJapaneseFile, "\x93\xfa");
  ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::wstring target = dir / (std::wstring(kJapaneseFolder) + L"\\normal.kdr");
  ASSERT_EQ(Copy(source, target), 0);
  EXPECT_EQ(ReadBytes(target), "\x93\xfa");
  EXPECT_EQ(dir.Names(kJapaneseFolder), (std::vector<std::wstring>{L"normal.kdr", kJapaneseFile}));
}

// ---------------------------------------------------------------------------
// Fonts and the desktop

// A plain window of the test's own.
UniqueWindow TestWindow() {
  // Uses the system's STATIC class, so no window class has to be registered. Without WS_VISIBLE
  // the window stays hidden, and the returned owner destroys it.
  return UniqueWindow(::CreateWindowExW(0, L"STATIC", L"kdr test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                        nullptr, ::GetModuleHandleW(nullptr), nullptr));
}

// The GUI font's face as GDI gives it, read apart from the code under test.
std::wstring GuiFontFace() {
  const kdr::win32::UniqueWindowDc dc = kdr::win32::GetWindowDc(nullptr);
  // Declared after the device context, so the former font is selected back before the context is
  // released.
  const kdr::win32::UniqueSelection font = kdr::win32::SelectInto(dc.get(), ::GetStockObject(DEFAULT_GUI_FONT));
  // Filled with zeros, so a failed call gives an empty name, which the caller checks for.
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc.get(), LF_FACESIZE, face);
  return face;
}

// A real window and a real device context sit in a fake form, so the GDI calls are genuine while
// the fonts set on the form and its control can be read back.
TEST(Win32OsFonts, AWindowTakesTheGuiFontsFaceAndTheLocalesCharset) {
  const UniqueWindow window = TestWindow();
  ASSERT_NE(window.get(), nullptr);
  Win32FontServices fonts;
  RecordingSink sink;
  FakeFontContainer form(settings::ContainerKind::Form);
  form.window = settings::WindowHandle{reinterpret_cast<std::uintptr_t>(window.get())};
  // Released by the code under test.
  form.dc = settings::DeviceContext{reinterpret_cast<std::uintptr_t>(::GetDC(window.get()))};
  // Added before the call, since the fonts are set on the controls the form has at that moment.
  FakeFontControl& control = form.AddControl();

  settings::MI18NUtilities(sink, fonts).SetInternationalizeFont(&form);

  EXPECT_TRUE(sink.reports.empty());
  const std::wstring face = GuiFontFace();  // it depends on the prefix's fonts
  // Without this, two empty names would compare equal and the test would pass without a font.
  ASSERT_FALSE(face.empty());
  EXPECT_EQ(form.font.name, face);
  EXPECT_EQ(form.font.size, 8);
  EXPECT_EQ(control.font.name, face);
  // The form takes a fixed size of 8. The control's charset, and its size where there is one, come
  // from the user's locale, so the expected values are looked up for the locale this machine runs
  // under.
  const settings::LocaleFont locale = settings::LocaleFontFor(::GetUserDefaultLCID());
  EXPECT_EQ(control.font.charset, locale.charset);
  // Some locales may give no size; the control's size is then not checked.
  if (locale.size) {
    EXPECT_EQ(control.font.size, *locale.size);
  }
  // Deleting the stock font was harmless.
  EXPECT_EQ(::GetObjectType(::GetStockObject(DEFAULT_GUI_FONT)), static_cast<DWORD>(OBJ_FONT));
}

// The font the port gives is the GUI font in all it describes, not merely
// one of the same face (the system font has the face here, but not the size
// or the weight).
TEST(Win32OsFonts, TheStockFontIsTheGuiFont) {
  const auto described = [](HGDIOBJ font) {
    LOGFONTW logical{};
    EXPECT_EQ(::GetObjectW(font, sizeof logical, &logical), static_cast<int>(sizeof logical));
    return std::vector<LONG>{logical.lfHeight, logical.lfWeight, logical.lfCharSet, logical.lfPitchAndFamily};
  };
  const auto given = reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(Win32FontServices().GetStockGuiFont()));
  EXPECT_EQ(described(given), described(::GetStockObject(DEFAULT_GUI_FONT)));
}

TEST(Win32OsFonts, TheUserLocaleFollowsTheEnvironment) {
  // Run with LC_ALL=de_DE.UTF-8 KDR_EXPECT_LCID=1031, for instance.
  const char* expected = std::getenv("KDR_EXPECT_LCID");
  // What the locale should be is known only to whoever starts the run, so without the variable the
  // test is skipped and not passed.
  if (expected == nullptr) GTEST_SKIP() << "KDR_EXPECT_LCID not set";
  EXPECT_EQ(Win32FontServices().GetUserDefaultLCID(), static_cast<std::uint32_t>(std::atol(expected)));
}

TEST(Win32OsFonts, NullHandlesReachTheFontCallsHarmlessly) {
  Win32FontServices fonts;
  // The mark goes into the first place alone, the rest is zero. It must still be there after the
  // failed call, which shows that nothing was written.
  wchar_t face[8] = {L'#'};
  EXPECT_EQ(fonts.SelectObject(settings::DeviceContext{}, fonts.GetStockGuiFont()), settings::GdiObject{});
  EXPECT_EQ(fonts.GetTextFace(settings::DeviceContext{}, 8, face), 0);
  EXPECT_EQ(face[0], L'#');
  // These two give nothing back to check; the test is that they return.
  fonts.ReleaseDC(settings::WindowHandle{}, settings::DeviceContext{});
  fonts.DeleteObject(settings::GdiObject{});
}

TEST(Win32OsDesktop, SetWindowPosPassesItsValues) {
  const UniqueWindow window = TestWindow();
  ASSERT_NE(window.get(), nullptr);
  dialog::win32::Win32Desktop desktop;
  // The desktop port takes the window as a 32-bit number. Window handles have 32 significant bits
  // on 64-bit Windows too, so the cast loses nothing.
  const auto handle = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window.get()));

  // SWP_NOZORDER makes the 0 passed for the window to insert after irrelevant.
  desktop.SetWindowPos(handle, 0, 40, 50, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT rect{};
  ::GetWindowRect(window.get(), &rect);
  // GetWindowRect gives edges, not sizes: 40 + 200 = 240 on the right and 50 + 120 = 170 at the
  // bottom.
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<LONG>{40, 50, 240, 170}));

  // The call the dialog makes over its host: only the order changes.
  desktop.SetWindowPos(handle, reinterpret_cast<std::uintptr_t>(HWND_TOPMOST), 0, 0, 0, 0,
                       dialog::kSwpNoSize | dialog::kSwpNoMove | SWP_NOACTIVATE);
  ::GetWindowRect(window.get(), &rect);
  // The zeros for place and size must have been ignored because of the flags, so the rectangle is
  // the same as before.
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<LONG>{40, 50, 240, 170}));
  // The order itself cannot be read from the rectangle; the extended style shows that the window
  // became topmost.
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
  // Sets a known cursor first, so there is a definite one to get back. System cursors are shared,
  // so loading one again gives the same handle and handles can be compared.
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
  // Taken before the calls and used for the message alone: if the library was already there, the
  // check at the end proves less.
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
  // The variable carries the path of the record to the recording libraries, so it has to be set
  // before the first help call.
  void SetUp() override { ASSERT_TRUE(::SetEnvironmentVariableW(L"KDR_HTMLHELP_LOG", record.c_str())); }
  // A null value removes the variable, so it does not reach later tests in the same process.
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

  // Declared before the record, whose path is built from it.
  TempDir dir;
  const std::wstring record = dir / L"htmlhelp.log";
  // One window for the whole test, so the handle passed to the help function and the one in the
  // expected line agree.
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
