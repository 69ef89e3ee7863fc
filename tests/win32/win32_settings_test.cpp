// The settings' Windows adapters against the real platform: the registry, a
// real resource-only library, and the GUI font and the user's locale, each
// through the core code that uses them.
#include <gtest/gtest.h>

#include "base/win32/WinApi.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/win32/Handle.h"
#include "fakes/FakeFonts.h"
#include "fakes/RecordingSink.h"
#include "settings/MI18NUtilities.h"
#include "settings/MRegistry.h"
#include "settings/win32/Win32Settings.h"
#include "tests/win32/support/AdapterTestSupport.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test {
namespace {

using adapters::kJapaneseFile;
using adapters::kJapaneseFolder;
using adapters::Narrow;
using adapters::TempDir;
using adapters::TestWindow;
using kdr::win32::UniqueKey;
using kdr::win32::UniqueWindow;
using settings::RegRoot;
using settings::win32::Win32FontServices;
using settings::win32::Win32Registry;
using settings::win32::Win32StringResources;
using winsupport::ExecutableFolder;

// ---------------------------------------------------------------------------
// Registry

constexpr wchar_t kTestKey[] = L"Software\\kdrFileNew412 Win32Os tests";
constexpr wchar_t kTestApplication[] = L"kdrWin32OsTest.Application";
const std::wstring kTestApplicationKey = std::wstring(settings::kApplicationsKey) + kTestApplication;

class Win32OsRegistry : public ::testing::Test {
 protected:
  void SetUp() override { TearDown(); }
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
    settings::UniqueRegKey key(0, &registry);
    ASSERT_EQ(registry.CreateKey(root, subkey, settings::kKeyAllAccess, *key.put()), settings::kErrorSuccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(registry.SetStringValue(key.get(), name, value), settings::kErrorSuccess);
  }
  // Written straight to the platform, for values the port never writes.
  static void WriteRaw(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
                       DWORD size) {
    UniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }

  Win32Registry registry;
  Win32StringResources strings;
  RecordingSink sink;
  settings::MRegistry reader{sink, registry, strings};
};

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
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    WriteText(RegRoot::CurrentUser, subkey, c.name, c.value);
    EXPECT_EQ(reader.GetRegistryValueString(RegRoot::CurrentUser, subkey, c.name), c.value);

    // As stored: REG_SZ with its NUL, the size in bytes.
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), c.name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (c.value.size() + 1) * sizeof(wchar_t));
  }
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
    const std::wstring value(c.chars, L'\u00e9');
    WriteText(RegRoot::CurrentUser, subkey, L"LastTemplateUsed", value);
    settings::UniqueRegKey key(0, &registry);
    ASSERT_EQ(registry.OpenKey(RegRoot::CurrentUser, subkey, settings::kKeyReadNoNotify, *key.put()),
              settings::kErrorSuccess);
    std::vector<std::byte> buffer(510);
    std::uint32_t type = 0;
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(registry.QueryValue(key.get(), L"LastTemplateUsed", type, buffer.data(), size), c.status);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, settings::kRegSz);
    if (c.status == settings::kErrorSuccess) {
      EXPECT_EQ(FromUtf16Le(buffer.data(), c.chars), value);
    }
  }
}

TEST_F(Win32OsRegistry, MachineValuesAreReadByTheRules) {
  const std::wstring subkey = kTestApplicationKey + L"\\Rules";
  const DWORD abc = 0x00434241;       // "ABC" and a NUL, little-endian
  const DWORD innerNul = 0x00410042;  // "B", NUL, "A", NUL
  const wchar_t noNul[] = {L'a', L'b', L'c'};
  const wchar_t onlyNul[] = {L'\0'};
  const std::wstring japanese = std::wstring(L"D:\\") + kJapaneseFolder;
  const wchar_t expand[] = L"%TEMP%\\Templates";
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"Dword", REG_DWORD, &abc, sizeof abc);
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"InnerNul", REG_DWORD, &innerNul, sizeof innerNul);
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"NoData", REG_BINARY, nullptr, 0);
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"OnlyNul", REG_SZ, onlyNul, sizeof onlyNul);
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"NoNul", REG_SZ, noNul, sizeof noNul);
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"Japanese", REG_SZ, japanese.c_str(),
           static_cast<DWORD>((japanese.size() + 1) * sizeof(wchar_t)));
  WriteRaw(HKEY_LOCAL_MACHINE, subkey, L"Expand", REG_EXPAND_SZ, expand, sizeof expand);

  // The data less its last character, as the platform sizes it: Windows
  // gives the three characters stored, some Wine versions count a NUL they
  // add, so the reader keeps all three.
  DWORD noNulSize = 0;
  {
    UniqueKey rules;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_QUERY_VALUE, rules.put()), ERROR_SUCCESS);
    EXPECT_EQ(::RegQueryValueExW(rules.get(), L"NoNul", nullptr, nullptr, nullptr, &noNulSize), ERROR_SUCCESS);
  }
  const std::wstring noNulExpected = noNulSize > sizeof noNul ? L"abc" : L"ab";

  struct Case {
    std::wstring key;
    const wchar_t* name;
    std::wstring expected;
  };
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
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Win32OsRegistry, TheBuildersReadTheApplicationsKeys) {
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
  EXPECT_EQ(reader.GetAppExtensionFromRegistry(L"kdrWin32OsTest.Absent"), L"");
  EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Win32OsRegistry, NoKeyIsHeldAfterAFailedOpenAndCallsOnNoKeyFail) {
  settings::RegKey key = 12345;
  EXPECT_EQ(
      registry.OpenKey(RegRoot::LocalMachine, kTestApplicationKey + L"\\Nowhere", settings::kKeyReadNoNotify, key),
      settings::kErrorFileNotFound);
  EXPECT_EQ(key, 0u);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(registry.QueryValue(0, L"", type, nullptr, size), settings::kErrorInvalidHandle);
  EXPECT_EQ(registry.SetStringValue(0, L"", L"x"), settings::kErrorInvalidHandle);
  EXPECT_EQ(registry.CloseKey(0), settings::kErrorInvalidHandle);
}

TEST_F(Win32OsRegistry, NarrowBytesFollowTheSystemCodePage) {
  EXPECT_EQ(registry.NarrowToText(""), L"");
  EXPECT_EQ(registry.NarrowToText(std::string("A\0B", 3)), std::wstring(L"A\0B", 3));
  if (::GetACP() == 1252) {
    EXPECT_EQ(registry.NarrowToText("\xe9\x80"), L"\u00e9\u20ac");
  } else if (::GetACP() == 932) {
    EXPECT_EQ(registry.NarrowToText("\x93\xfa\x96\x7b"), L"\u65e5\u672c");  // "Japan" in Shift-JIS
  }
}

// ---------------------------------------------------------------------------
// String resources

// The 600 characters of id 1100, as the resource script spells them.
std::wstring LongString() {
  std::wstring out;
  for (int i = 0; i < 60; ++i) {
    wchar_t unit[16];
    const wchar_t letter = static_cast<wchar_t>(L'a' + i % 26);
    std::swprintf(unit, 16, L"%03d:%lc%lc%lc%lc%lc|", i, letter, letter, letter, letter, letter);
    out += unit;
  }
  return out;
}

class Win32OsStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    library = strings.LoadLibraryAsData(ExecutableFolder() + L"\\test_strings.dll");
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
  ASSERT_EQ(LongString().size(), 600u);
  struct Case {
    std::int32_t id;
    std::wstring text;
  };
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
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(strings.LoadString(library, 1005, buffer, 4), 3);
  EXPECT_EQ(std::wstring(buffer, 5), std::wstring(L"Can\0#", 5));

  // No room at all: nothing written, not even the pointer LoadStringW would store.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(strings.LoadString(library, 1005, buffer, 0), 0);
  EXPECT_EQ(std::wstring(buffer, 8), std::wstring(8, L'#'));
  EXPECT_EQ(strings.LoadString(library, 1005, nullptr, 500), 0);
}

TEST_F(Win32OsStrings, TheLibraryIsLoadedAsDataOnly) {
  // A data file is no module of the process: its code never ran.
  EXPECT_EQ(::GetModuleHandleW(L"test_strings.dll"), nullptr);
}

TEST_F(Win32OsStrings, ALibraryThatCannotLoadGivesNoHandle) {
  TempDir dir;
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
// Fonts and the desktop

// The GUI font's face as GDI gives it, read apart from the code under test.
std::wstring GuiFontFace() {
  const kdr::win32::UniqueWindowDc dc = kdr::win32::GetWindowDc(nullptr);
  const kdr::win32::UniqueSelection font = kdr::win32::SelectInto(dc.get(), ::GetStockObject(DEFAULT_GUI_FONT));
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc.get(), LF_FACESIZE, face);
  return face;
}

TEST(Win32OsFonts, AWindowTakesTheGuiFontsFaceAndTheLocalesCharset) {
  const UniqueWindow window = TestWindow();
  ASSERT_NE(window.get(), nullptr);
  Win32FontServices fonts;
  RecordingSink sink;
  FakeFontContainer form(settings::ContainerKind::Form);
  form.window = settings::WindowHandle{reinterpret_cast<std::uintptr_t>(window.get())};
  // Released by the code under test.
  form.dc = settings::DeviceContext{reinterpret_cast<std::uintptr_t>(::GetDC(window.get()))};
  FakeFontControl& control = form.AddControl();

  settings::MI18NUtilities(sink, fonts).SetInternationalizeFont(&form);

  EXPECT_TRUE(sink.reports.empty());
  const std::wstring face = GuiFontFace();  // it depends on the prefix's fonts
  ASSERT_FALSE(face.empty());
  EXPECT_EQ(form.font.name, face);
  EXPECT_EQ(form.font.size, 8);
  EXPECT_EQ(control.font.name, face);
  const settings::LocaleFont locale = settings::LocaleFontFor(::GetUserDefaultLCID());
  EXPECT_EQ(control.font.charset, locale.charset);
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
  if (expected == nullptr) GTEST_SKIP() << "KDR_EXPECT_LCID not set";
  EXPECT_EQ(Win32FontServices().GetUserDefaultLCID(), static_cast<std::uint32_t>(std::atol(expected)));
}

TEST(Win32OsFonts, NullHandlesReachTheFontCallsHarmlessly) {
  Win32FontServices fonts;
  wchar_t face[8] = {L'#'};
  EXPECT_EQ(fonts.SelectObject(settings::DeviceContext{}, fonts.GetStockGuiFont()), settings::GdiObject{});
  EXPECT_EQ(fonts.GetTextFace(settings::DeviceContext{}, 8, face), 0);
  EXPECT_EQ(face[0], L'#');
  fonts.ReleaseDC(settings::WindowHandle{}, settings::DeviceContext{});
  fonts.DeleteObject(settings::GdiObject{});
}

}  // namespace
}  // namespace kdr::test
