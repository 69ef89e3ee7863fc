// The component DLL's outside identity, read back and driven as a host would.
#include <gtest/gtest.h>

#include "base/win32/WinApi.h"

#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "TXQComndLib.h"
#include "base/Text.h"
#include "base/win32/Com.h"
#include "kdrDirWalk412.h"
#include "kdrFileNew412.h"
#include "settings/MRegistry.h"
#include "tests/win32/doubles/ControlDoubles.h"
#include "tests/win32/doubles/HostDoubles.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/e2e/UserSide.h"
#include "tests/win32/support/EventRecorder.h"
#include "tests/win32/support/PeImage.h"
#include "tests/win32/support/RegistrySnapshot.h"
#include "tests/win32/support/TypeLibReader.h"
#include "tests/win32/support/VersionResource.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::win32 {
namespace {

using kdr::win32::Bstr;
using kdr::win32::ExcepInfo;
using kdr::win32::Variant;
using winsupport::Bytes;
using winsupport::ClassAnswers;
using winsupport::Describe;
using winsupport::DocumentationOf;
using winsupport::ExecutableFolder;
using winsupport::FileBytes;
using winsupport::FuncDesc;
using winsupport::GuidText;
using winsupport::Key;
using winsupport::kHelpDllFlag;
using winsupport::kHelpFileFlag;
using winsupport::LibAttrOf;
using winsupport::MsftHeader;
using winsupport::NamesOf;
using winsupport::OpenKey;
using winsupport::ParseVersionNode;
using winsupport::ReadExports;
using winsupport::RefTypeInfo;
using winsupport::RegistryTree;
using winsupport::ResourceBytes;
using winsupport::ResourceLanguages;
using winsupport::ResourceName;
using winsupport::ResourceNames;
using winsupport::ResourceTypes;
using winsupport::Snapshot;
using winsupport::StoredTypeLib;
using winsupport::SubkeyNames;
using winsupport::TypeAttr;
using winsupport::TypeChain;

// The key paths below are relative to HKEY_CLASSES_ROOT, and IdentityKeys reads the registry
// through exactly these four. The bare id texts further down are what registration stores as data,
// so an id that changes has to change both in its key path and in its text.
constexpr wchar_t kProgId[] = L"kdrFileNew412.CFileNew";
constexpr wchar_t kClassKey[] = L"CLSID\\{C498BA31-358A-431F-B5E7-B62C25724B50}";
constexpr wchar_t kTypeLibKey[] = L"TypeLib\\{F3EB4EAC-202E-4CE1-8452-2285CDDE8A57}";
constexpr wchar_t kInterfaceKey[] = L"Interface\\{744AF87F-B811-45F8-A9A3-3A7D3BA79FAF}";
constexpr wchar_t kLibraryIdText[] = L"{F3EB4EAC-202E-4CE1-8452-2285CDDE8A57}";
constexpr wchar_t kClassIdText[] = L"{C498BA31-358A-431F-B5E7-B62C25724B50}";
// The doubled backslash makes this a backslash and the letter n, not a line break: 22 characters
// of "Creates a new Document", 2 for the separator and 3 for "New", which is 27.
constexpr wchar_t kDocString[] = L"Creates a new Document\\nNew";
constexpr wchar_t kLibraryHelpString[] = L"Vorlane Create a New Document 4.1.2";
constexpr DWORD kLibraryHelpContext = 74697;
// Both member ids are fixed by the type library and checked there against the dispatch and the
// table half. The call tests then pass the same numbers to Invoke, so a renumbered member fails in
// both places.
constexpr MEMBERID kCommandInitializeId = 0x60030002;
constexpr MEMBERID kHelpFileNameId = 0x68030000;
// The id of the standard OLE Automation library, which holds IDispatch. It is compared once with
// the library oleaut32 resolves the base interface from and once with the import record stored in
// the DLL's own resource.
constexpr GUID kStdOleLibraryId = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// What the 32-bit and the 64-bit DLL differ in here: the type library's
// system kind and the name it registers under (the file's machine and
// optional header are the PE reader's).
struct Platform {
  SYSKIND sysKind;
  // The subkey under the type library's "1.0\0" key in which registration must put this DLL's
  // path.
  const wchar_t* typeLibKey;
  // The subkey of the other bitness, which must be absent after this DLL registers. A path there
  // would offer the library to processes of the wrong width.
  const wchar_t* otherTypeLibKey;
};
#ifdef _WIN64
constexpr Platform kPlatform{SYS_WIN64, L"win64", L"win32"};
#else
constexpr Platform kPlatform{SYS_WIN32, L"win32", L"win64"};
#endif

// ---- Where the DLL is and who runs it ---------------------------------------------------

// KDR_COMPONENT_DLL as CTest gives it (a Unix path under Wine lies on its
// drive Z:), else the build's own beside the tests' folder.
std::wstring ComponentPath() {
  // The result is an absolute path with backslashes, because the tests split it at the last
  // backslash, hand it to GetModuleHandleW and compare it with the path that registration writes.
  std::wstring path;
  // A variable that is set but empty counts as unset. This also keeps front() below from being
  // asked of an empty string.
  if (const char* given = std::getenv("KDR_COMPONENT_DLL"); given != nullptr && *given != '\0') {
    path = FromUtf8(given);
    // For example "/build/kdrFileNew412.dll" becomes "Z:/build/kdrFileNew412.dll" here, and the
    // loop below turns it into "Z:\build\kdrFileNew412.dll".
    if (path.front() == L'/') path = L"Z:" + path;
  } else {
    path = ExecutableFolder() + L"\\..\\..\\kdrFileNew412.dll";
  }
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  // GetFullPathNameW also folds the "..\..\" of the fallback path. It returns the length without
  // the terminator when the result fits, so the resize cuts the buffer to the text. The path is
  // expected to stay under MAX_PATH characters.
  std::wstring full(MAX_PATH, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

// Wine's ntdll.dll exports wine_get_version and the one of Windows does not, so the presence of
// the export tells the two apart without any version query.
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Compares the texts without regard to case and does not touch the disk. Two different spellings
// of one file, such as a short name and a long one, count as different, so callers pass full
// paths.
bool SameFile(const std::wstring& a, const std::wstring& b) { return LowerCase(a) == LowerCase(b); }

// GetModuleFileNameW returns the number of characters copied without the terminator, or 0 when it
// fails, so a failure comes out as an empty string.
std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// A module loaded for the scope.
using Library = kdr::win32::UniqueLibrary;
// Without flags the DLL is loaded for execution and its entry point runs. With the data file flags
// used by the resource tests it is only mapped, so no code of it runs and its bitness does not
// matter. A failed load gives an empty Library, which the callers test with get().
Library Load(const std::wstring& path, DWORD flags = 0) {
  return Library(::LoadLibraryExW(path.c_str(), nullptr, flags));
}

// The DLL's four exports, found by name.
struct Exports {
  using Entry = HRESULT(__stdcall*)();
  using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);

  // A null module leaves all four pointers null instead of failing, so a fixture can hold an
  // Exports before its DLL is loaded and learn about a failed load from complete().
  explicit Exports(HMODULE module)
      : canUnloadNow(Proc<Entry>(module, "DllCanUnloadNow")),
        getClassObject(Proc<GetClassObject>(module, "DllGetClassObject")),
        registerServer(Proc<Entry>(module, "QORRegisterServer")),
        unregisterServer(Proc<Entry>(module, "QORUnregisterServer")) {}
  bool complete() const { return canUnloadNow && getClassObject && registerServer && unregisterServer; }

  template <class Fn>
  static Fn Proc(HMODULE module, const char* name) {
    // The detour through void* keeps compilers from warning about a cast between unrelated
    // function types. The result is null when the name is not exported.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
  }

  Entry canUnloadNow;
  GetClassObject getClassObject;
  Entry registerServer;
  Entry unregisterServer;
};

// The module whose code an interface pointer's table points into.
std::wstring ModuleOfObject(IUnknown* object) {
  // A COM interface pointer points to a pointer to its function table, and the first entry of that
  // table is QueryInterface. Two copies therefore lead from the object to an address inside the
  // code that implements it. memcpy does the reading without casting the object to an unrelated
  // type.
  void* table = nullptr;
  void* firstEntry = nullptr;
  std::memcpy(&table, static_cast<void*>(object), sizeof(table));
  std::memcpy(&firstEntry, table, sizeof(firstEntry));
  // The unchanged-refcount flag matters: without it, asking would add a load of the DLL that
  // nobody frees, and the DLL would stay loaded for the rest of the process. If no module contains
  // the address, the handle stays null and the answer is an empty string.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(firstEntry), &module);
  return module ? ModulePath(module) : std::wstring();
}

// ---- Registry ------------------------------------------------------------------------------

// Whether HKCR\path is there in the registry view named (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY).
bool InRegistryView(const std::wstring& path, REGSAM view) {
  // The view flag has to be part of the access mask, since without it a process sees the view of
  // its own bitness. Any failure to open counts as absent, denied access included.
  winsupport::Key key;
  return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

// What registration writes, under HKEY_CLASSES_ROOT.
std::map<std::wstring, RegistryTree> IdentityKeys() {
  // A key that does not exist gives an empty tree under its path rather than no entry, so the map
  // has the same four keys before and after a registration. Comparing two of these maps therefore
  // compares the registration itself.
  std::map<std::wstring, RegistryTree> keys;
  for (const std::wstring path : {kClassKey, kProgId, kTypeLibKey, kInterfaceKey}) {
    keys[path] = Snapshot(HKEY_CLASSES_ROOT, path);
  }
  return keys;
}

// A machine-wide value under the host's key for the scope; the keys made
// for it go again afterwards.
class ScopedMachineValue {
 public:
  // Walks the path from the root downwards and remembers the first prefix that cannot be opened.
  // With "Software\A\B\C" where only "Software" exists, the first round finds "Software", the
  // second misses "Software\A", and m_Top becomes "Software\A". If the whole path exists, m_Top
  // stays empty.
  ScopedMachineValue(const std::wstring& path, const std::wstring& value) {
    // The first key of the path that is not there yet is the one to delete.
    for (std::size_t slash = path.find(L'\\'); m_Top.empty(); slash = path.find(L'\\', slash + 1)) {
      const std::wstring prefix = slash == std::wstring::npos ? path : path.substr(0, slash);
      if (OpenKey(HKEY_LOCAL_MACHINE, prefix).get() == nullptr) m_Top = prefix;
      // npos means the whole path was just tried. Stopping here also keeps slash + 1 from wrapping
      // round to 0 and starting the search again from the front.
      if (slash == std::wstring::npos) break;
    }
    Key key;
    // RegCreateKeyExW makes the intermediate keys as well. The text goes into the key's default
    // value, and its size is in bytes with the terminator: "abc" is (3 + 1) * 2 = 8 bytes. Nothing
    // is reported when the key cannot be created, for instance without the right to write to
    // HKEY_LOCAL_MACHINE.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) == ERROR_SUCCESS) {
      ::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
  }
  // Deletes the topmost key made for this value with everything below it, so that no empty parents
  // stay behind. Two of these objects on overlapping paths must be destroyed in the reverse order
  // of their making, or the outer one removes keys the inner one still relies on.
  ~ScopedMachineValue() {
    if (!m_Top.empty()) ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_Top.c_str());
  }
  // A copy would delete the same tree a second time, and the first copy to go would take the value
  // away while the other is still in use.
  ScopedMachineValue(const ScopedMachineValue&) = delete;
  ScopedMachineValue& operator=(const ScopedMachineValue&) = delete;

 private:
  // The highest key that was absent at construction, relative to HKEY_LOCAL_MACHINE. Empty means
  // that the destructor has nothing to delete.
  std::wstring m_Top;
};

// ---- What a process holds -------------------------------------------------------------------

BOOL CALLBACK AddOwnWindow(HWND window, LPARAM windows) {
  // The LPARAM carries a pointer to the caller's set, which has to live until the enumeration is
  // over. ProcessWindows also calls this function directly for windows that EnumWindows does not
  // show.
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == ::GetCurrentProcessId()) reinterpret_cast<std::set<HWND>*>(windows)->insert(window);
  // TRUE asks EnumWindows for the next window. FALSE would end the enumeration at this one.
  return TRUE;
}

// The process's top-level and message-only windows.
std::set<HWND> ProcessWindows() {
  std::set<HWND> windows;
  ::EnumWindows(&AddOwnWindow, reinterpret_cast<LPARAM>(&windows));
  // EnumWindows leaves out message-only windows, so they are walked as children of HWND_MESSAGE.
  // Each found window is passed back as the one to search after, and null ends the walk.
  for (HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
       window = ::FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
    AddOwnWindow(window, reinterpret_cast<LPARAM>(&windows));
  }
  return windows;
}

// A thread snapshot covers the whole system whatever process id is passed, so the entries are
// filtered by owner. When no snapshot can be taken the set is empty.
std::set<DWORD> ProcessThreads() {
  std::set<DWORD> threads;
  const kdr::win32::UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return threads;
  THREADENTRY32 entry{};
  // Thread32First fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) threads.insert(entry.th32ThreadID);
  }
  return threads;
}

// ---- Type information ----------------------------------------------------------------

constexpr WORD kInterfaceFlags =
    TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// Looks at one type library through four objects: the library, the dispatch and the table half of
// its dual interface, and its class. SetUp stops at the first one it cannot get, so the test
// bodies may use them without checking.
class Win32ComponentTypeLib : public ::testing::Test {
 protected:
  void SetUp() override {
    // REGKIND_NONE loads the library without registering it, so these tests leave no trace in the
    // registry and need no registration first.
    ASSERT_EQ(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()), S_OK) << ToUtf8(path);
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID__CFileNew, dispatchHalf.put()), S_OK);
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_CFileNew, coclass.put()), S_OK);
    // Index -1 is how a dual interface gives the type information of its other half. Asked of the
    // dispatch half it yields the table half, which has the offsets, calling convention and
    // HRESULT return types that the member tests read.
    tableHalf = RefTypeInfo(dispatchHalf.Get(), -1);
    ASSERT_TRUE(tableHalf);
  }

  const std::wstring path = ComponentPath();
  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> dispatchHalf;
  ComPtr<ITypeInfo> tableHalf;
  ComPtr<ITypeInfo> coclass;
};

// The library's identity as oleaut32 reports it. The next test reads the same facts from the
// stored bytes, so a difference between the two tells whether the file or the reading API changed.
TEST_F(Win32ComponentTypeLib, LibraryIdVersionLocaleSystemFlagsNameAndHelpString) {
  const auto attr = LibAttrOf(library.Get());
  EXPECT_EQ(attr.guid, LIBID_kdrFileNew412);
  EXPECT_EQ(attr.major, 1);
  EXPECT_EQ(attr.minor, 0);
  EXPECT_EQ(attr.lcid, 0u);
  EXPECT_EQ(attr.syskind, kPlatform.sysKind);
  // oleaut32 adds that the library was read from a file; none of its own.
  EXPECT_EQ(attr.flags & ~LIBFLAG_FHASDISKIMAGE, 0) << attr.flags;

  // Index -1 asks for the documentation of the library itself; indexes from 0 on are its types.
  const auto doc = DocumentationOf(library.Get(), -1);
  EXPECT_EQ(doc.name, L"kdrFileNew412");
  EXPECT_EQ(doc.doc, kLibraryHelpString);
  EXPECT_EQ(doc.helpFile, L"") << "the library has no help file";
  // Wine answers the stored help string context here; the help context
  // itself is checked in the stored header below.
  if (UnderWine()) {
    // The zero accepted here is the stored help string context, which the next test expects to be
    // 0 in the header. Windows gets no such allowance.
    EXPECT_TRUE(doc.helpContext == kLibraryHelpContext || doc.helpContext == 0) << doc.helpContext;
  } else {
    EXPECT_EQ(doc.helpContext, kLibraryHelpContext);
  }
}

// Reads the MSFT header straight from the resource, because the API hides or alters some stored
// values: the help context under Wine, and one interface flag.
TEST_F(Win32ComponentTypeLib, StoredHeaderHoldsTheHelpContextBesideWhatTheApiAnswers) {
  const Library image = Load(path, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(image.get());
  const StoredTypeLib stored(
      ResourceBytes(image.get(), L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)));
  const auto& h = stored.header;
  // Little-endian, these are the bytes 'M', 'S', 'F', 'T'. Everything after this is read at fixed
  // positions, so the test stops here if the format is another one.
  ASSERT_EQ(h.magic1, 0x5446534D) << "not an MSFT type library";
  EXPECT_EQ(h.magic2, 0x00010002);
  // The fields around it agree with what oleaut32 reads, so the header is read where it lies.
  EXPECT_EQ(stored.Guid(h.libraryGuid), LIBID_kdrFileNew412);
  EXPECT_EQ(stored.Name(h.name), "kdrFileNew412");
  EXPECT_EQ(stored.String(h.helpString), ToUtf8(kLibraryHelpString));
  EXPECT_EQ(h.lcid, 0);
  // The low four bits hold the system kind and higher bits hold flags, which is why the two checks
  // mask the same field differently.
  EXPECT_EQ(h.varFlags & 0xF, kPlatform.sysKind);
  EXPECT_EQ(h.varFlags & (kHelpFileFlag | kHelpDllFlag), 0) << "no help file, no help DLL";
  // -1 marks an absent string, as opposed to 0, which is a valid offset.
  EXPECT_EQ(h.helpFile, -1);
  // The major version is in the low word and the minor one in the high word, so 1.0 is stored as
  // 1. The import test reads 2 as 2.0 in the same way.
  EXPECT_EQ(h.version, 1) << "1.0";
  EXPECT_EQ(h.flags, 0);
  EXPECT_EQ(h.typeCount, 2);
  EXPECT_EQ(h.importCount, 1);

  EXPECT_EQ(h.helpContext, static_cast<std::int32_t>(kLibraryHelpContext));
  EXPECT_EQ(h.helpStringContext, 0);

  // The two types as stored: the dual interface with every flag it has in
  // its description (oleaut32 shows its dispatch face without one, below).
  const auto iface = stored.Type(0);
  EXPECT_EQ(iface.kind, TKIND_DISPATCH);
  // The full flag set, TYPEFLAG_FOLEAUTOMATION included. The test of the dual interface expects
  // oleaut32 to drop that flag from the dispatch half, so only the stored record and the table
  // half show it.
  EXPECT_EQ(iface.flags, kInterfaceFlags) << std::hex << iface.flags;
  EXPECT_EQ(iface.version, 1);
  const auto creatable = stored.Type(1);
  EXPECT_EQ(creatable.kind, TKIND_COCLASS);
  EXPECT_EQ(creatable.flags, TYPEFLAG_FCANCREATE) << std::hex << creatable.flags;
  EXPECT_EQ(creatable.version, 1);
}

// The dependency is checked from both ends: which library the base interface really comes from
// once resolved on this machine, and which file and id the DLL names for it.
TEST_F(Win32ComponentTypeLib, ImportsStdOle2ForIDispatch) {
  // As oleaut32 resolves it: the interface's base is IDispatch of stdole 2.0.
  const auto base = RefTypeInfo(tableHalf.Get(), 0);
  ASSERT_TRUE(base);
  EXPECT_EQ(TypeAttr(base.Get())->guid, IID_IDispatch);
  ComPtr<ITypeLib> container;
  UINT index = 0;
  ASSERT_EQ(base->GetContainingTypeLib(container.put(), &index), S_OK);
  const auto attr = LibAttrOf(container.Get());
  EXPECT_EQ(attr.guid, kStdOleLibraryId);
  EXPECT_EQ(attr.major, 2);
  EXPECT_EQ(attr.minor, 0);

  // As stored: one imported file.
  const Library image = Load(path, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // The API check above would also pass with further imports in the file, so the stored import
  // table is read too and must have exactly one record.
  const StoredTypeLib stored(
      ResourceBytes(image.get(), L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)));
  const auto imports = stored.Imports();
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].library, kStdOleLibraryId);
  EXPECT_EQ(imports[0].version, 2) << "2.0";
  EXPECT_EQ(LowerCase(FromUtf8(imports[0].file)), L"stdole2.tlb");  // file names know no case
}

// The order counts as part of the contract: the stored records are read by position, with the
// interface at index 0 and the class at 1, and this test ties those positions to names, kinds and
// ids.
TEST_F(Win32ComponentTypeLib, TwoTypesInOrderInterfaceThenClass) {
  ASSERT_EQ(library->GetTypeInfoCount(), 2u);
  const struct {
    const wchar_t* name;
    TYPEKIND kind;
    const GUID* id;
  } expected[] = {{L"_CFileNew", TKIND_DISPATCH, &IID__CFileNew}, {L"CFileNew", TKIND_COCLASS, &CLSID_CFileNew}};
  for (UINT i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TYPEKIND kind{};
    EXPECT_EQ(library->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, expected[i].kind);
    EXPECT_EQ(DocumentationOf(library.Get(), static_cast<INT>(i)).name, expected[i].name);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfo(i, info.put()), S_OK);
    EXPECT_EQ(TypeAttr(info.Get())->guid, *expected[i].id);
  }
}

// Guards against the separator being turned into a real line break while the library is built. The
// string would then have 26 characters instead of 27, and the comparison of sizes would stop the
// test first.
TEST_F(Win32ComponentTypeLib, DocStringIs27CharactersWithABackslashAndAnN) {
  for (ITypeInfo* info : {dispatchHalf.Get(), coclass.Get()}) {
    const auto doc = DocumentationOf(info);
    SCOPED_TRACE(ToUtf8(doc.name));
    const std::wstring expected = kDocString;
    ASSERT_EQ(expected.size(), 27u);
    ASSERT_EQ(doc.doc.size(), expected.size()) << ToUtf8(doc.doc);
    // Compared one code at a time as integers, so a failure names the position and the code of the
    // wrong character rather than printing two strings that may look alike.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(static_cast<int>(doc.doc[i]), static_cast<int>(expected[i])) << "at " << i;
    }
    // Position 22 comes right after "Creates a new Document", so these two characters are the
    // backslash and the n.
    EXPECT_EQ(doc.doc.substr(22, 2), std::wstring(L"\\n"));
    EXPECT_EQ(doc.doc.find(L'\n'), std::wstring::npos) << "a line break instead of \\n";
    EXPECT_EQ(doc.helpContext, 0u);
    EXPECT_EQ(doc.helpFile, L"");
  }
}

TEST_F(Win32ComponentTypeLib, InterfaceIsDualHiddenNonExtensibleOleAutomationDispatchable) {
  // The dispatch face of a dual interface is not itself an automation
  // (vtable) interface: oleaut32 drops that one flag from it, and shows it
  // on the table face.
  const TypeAttr dispatch(dispatchHalf.Get());
  EXPECT_EQ(dispatch->typekind, TKIND_DISPATCH);
  EXPECT_EQ(dispatch->guid, IID__CFileNew);
  EXPECT_EQ(dispatch->wTypeFlags, kInterfaceFlags & ~TYPEFLAG_FOLEAUTOMATION) << std::hex << dispatch->wTypeFlags;
  EXPECT_EQ(dispatch->wMajorVerNum, 1);
  EXPECT_EQ(dispatch->wMinorVerNum, 0);
  EXPECT_EQ(dispatch->lcid, 0u);
  EXPECT_EQ(dispatch->cImplTypes, 1);
  // Index 0 is the inherited interface, while -1 in SetUp is the other half of the dual. Both
  // halves must derive from IDispatch.
  EXPECT_EQ(TypeAttr(RefTypeInfo(dispatchHalf.Get(), 0).Get())->guid, IID_IDispatch);

  // The dual's table half: the same interface, derived from IDispatch, with
  // the two members after IDispatch's seven.
  const TypeAttr table(tableHalf.Get());
  EXPECT_EQ(table->typekind, TKIND_INTERFACE);
  EXPECT_EQ(table->guid, IID__CFileNew);
  EXPECT_EQ(table->wTypeFlags, kInterfaceFlags) << std::hex << table->wTypeFlags;
  EXPECT_EQ(table->wMajorVerNum, 1);
  EXPECT_EQ(table->wMinorVerNum, 0);
  EXPECT_EQ(table->cFuncs, 2);
  EXPECT_EQ(table->cVars, 0);
  EXPECT_EQ(table->cImplTypes, 1);
  // Seven slots for IUnknown and IDispatch plus two for the interface's own members: 9 * 4 = 36
  // bytes in the 32-bit build and 9 * 8 = 72 in the 64-bit one.
  EXPECT_EQ(table->cbSizeVft, 9 * sizeof(void*));
  EXPECT_EQ(DocumentationOf(tableHalf.Get()).name, L"_CFileNew");
}

// What the type library must say about one member. Each expectation describes the table half,
// where a member has its HRESULT return and its one explicit parameter.
struct MemberCase {
  const char* label;
  MEMBERID id;
  INVOKEKIND kind;
  std::vector<std::wstring> names;  // the member's, then its parameter's where it has one
  USHORT parameterFlags;
  // The parameter's type from the outside in: {VT_PTR, VT_DISPATCH} is a pointer to an IDispatch
  // pointer, and {VT_PTR, VT_BSTR} a pointer to a string.
  std::vector<VARTYPE> parameterType;  // VT_DISPATCH is itself the IDispatch pointer
  // The byte offset of the member's slot in the function table. Slot 7 is at 7 * 8 = 56 in a
  // 64-bit build and at 28 in a 32-bit one. Hosts that bind early call through this offset, so a
  // member must not move.
  SHORT tableOffset;
};

// The order matters, because the position in this array is used as the function index in the table
// half.
const MemberCase kMembers[] = {
    {"Command_Initialize",
     kCommandInitializeId,
     INVOKE_FUNC,
     {L"Command_Initialize", L"BasicCmd"},
     PARAMFLAG_FIN | PARAMFLAG_FOUT,
     {VT_PTR, VT_DISPATCH},
     7 * sizeof(void*)},
    {"HelpFileName",
     kHelpFileNameId,
     INVOKE_PROPERTYGET,
     {L"HelpFileName"},
     PARAMFLAG_FOUT | PARAMFLAG_FRETVAL,
     {VT_PTR, VT_BSTR},
     8 * sizeof(void*)},
};

// Walks both members on the table half and then asks the dispatch half for the same ids, since
// late-bound callers look names up there while early-bound ones rely on the slots.
TEST_F(Win32ComponentTypeLib, MembersInOrderWithTheirIdsKindsParametersAndConvention) {
  for (UINT index = 0; index < std::size(kMembers); ++index) {
    const auto& m = kMembers[index];
    SCOPED_TRACE(m.label);
    const FuncDesc f(tableHalf.Get(), index);
    ASSERT_TRUE(f.get());
    EXPECT_EQ(f->memid, m.id) << std::hex << f->memid;
    EXPECT_EQ(f->invkind, m.kind);
    EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
    EXPECT_EQ(f->callconv, CC_STDCALL);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
    EXPECT_EQ(f->oVft, m.tableOffset);
    EXPECT_EQ(f->wFuncFlags, 0);
    ASSERT_EQ(f->cParams, 1);
    EXPECT_EQ(f->cParamsOpt, 0);
    EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.wParamFlags, m.parameterFlags);
    EXPECT_EQ(TypeChain(f->lprgelemdescParam[0].tdesc), m.parameterType);
    const auto names = NamesOf(tableHalf.Get(), m.id);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], m.names[0]);
    // The parameter names are compared only where the case lists them. For HelpFileName just the
    // member's own name is checked, which leaves open whether its return value parameter is listed
    // as well.
    if (m.names.size() > 1) {
      EXPECT_EQ(names, m.names);
    }
    EXPECT_EQ(DocumentationOf(tableHalf.Get(), m.id).helpContext, 0u);

    // The same member id through the dispatch half.
    ComPtr<ITypeInfo2> dispatch2;
    // GetFuncIndexOfMemId belongs to ITypeInfo2, so the dispatch half has to be asked for that
    // interface first.
    ASSERT_EQ(dispatchHalf.As(&dispatch2), S_OK);
    UINT dispatchIndex = 0;
    EXPECT_EQ(dispatch2->GetFuncIndexOfMemId(m.id, m.kind, &dispatchIndex), S_OK);
    // GetIDsOfNames takes its names through pointers to non-const text although it only reads
    // them, hence the cast.
    LPOLESTR name = const_cast<LPOLESTR>(m.names[0].c_str());
    MEMBERID found = 0;
    EXPECT_EQ(dispatchHalf->GetIDsOfNames(&name, 1, &found), S_OK);
    EXPECT_EQ(found, m.id);
  }
}

// A script or Visual Basic host that creates the class gets the interface marked as default. With
// one implemented interface there is no room for an event source, so the flags of index 0 are the
// whole story.
TEST_F(Win32ComponentTypeLib, ClassIsCreatableWithTheInterfaceAsDefaultAndNoSource) {
  const TypeAttr attr(coclass.Get());
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->guid, CLSID_CFileNew);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE) << std::hex << attr->wTypeFlags;
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  ASSERT_EQ(attr->cImplTypes, 1) << "only the default interface, no event interface";
  INT implFlags = -1;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
  EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
  EXPECT_EQ(TypeAttr(RefTypeInfo(coclass.Get(), 0).Get())->guid, IID__CFileNew);
  EXPECT_EQ(DocumentationOf(coclass.Get()).name, L"CFileNew");
}

// ---- Resources ------------------------------------------------------------------------------

class Win32ComponentResources : public ::testing::Test {
 protected:
  // The image is loaded by the member initializers, before SetUp runs, so here it only has to be
  // checked.
  void SetUp() override { ASSERT_TRUE(image.get()) << ToUtf8(path); }

  std::set<std::wstring> Names(LPCWSTR type) const { return ResourceNames(image.get(), type); }
  std::set<WORD> Languages(LPCWSTR type) const { return ResourceLanguages(image.get(), type, MAKEINTRESOURCEW(1)); }

  const std::wstring path = ComponentPath();
  // Must stay declared after path, which its initializer uses. The DLL is mapped as data, so it
  // can be inspected without its code running.
  const Library image = Load(path, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
};

// Looks up types, names and languages as complete sets, so that an extra resource fails the test
// just as an absent one does.
TEST_F(Win32ComponentResources, TypeLibraryCustomAndVersionResourcesEachOnceAsId1InTheirLanguage) {
  const std::set<std::wstring> types = ResourceTypes(image.get());
  // "#16" is how the numeric type RT_VERSION is written in this set; the other two types are named
  // by text.
  EXPECT_EQ(types, (std::set<std::wstring>{L"TYPELIB", L"_IID_CFILENEW", L"#16"}));

  const struct {
    LPCWSTR type;
    WORD language;
  } expected[] = {{L"TYPELIB", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)},
                  {L"_IID_CFILENEW", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)},
                  {RT_VERSION, 0x0409}};
  for (const auto& e : expected) {
    SCOPED_TRACE(ToUtf8(ResourceName(e.type)));
    EXPECT_EQ(Names(e.type), std::set<std::wstring>{L"#1"});
    EXPECT_EQ(Languages(e.type), std::set<WORD>{e.language});
  }
}

TEST_F(Win32ComponentResources, InterfaceIdResourceIsItsLengthAndTheIdAsItLiesInMemory) {
  const auto bytes =
      ResourceBytes(image.get(), L"_IID_CFILENEW", MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  // Written out as literal bytes so that the stored layout is pinned independently of the headers.
  // The memcmp further down ties the same bytes to IID__CFileNew.
  const std::vector<int> expected{0x10, 0x00, 0x00, 0x00, 0x7F, 0xF8, 0x4A, 0x74, 0x11, 0xB8,
                                  0xF8, 0x45, 0xA9, 0xA3, 0x3A, 0x7D, 0x3B, 0xA7, 0x9F, 0xAF};
  std::vector<int> actual;
  // Converted to int because gtest prints a vector of numbers readably, and a vector of std::byte
  // less so.
  for (const auto b : bytes) actual.push_back(std::to_integer<int>(b));
  EXPECT_EQ(actual, expected);
  // Stops before the comparison below, which reads 16 bytes from offset 4 and so needs all 20.
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(std::memcmp(bytes.data() + 4, &IID__CFileNew, sizeof(GUID)), 0);
}

TEST_F(Win32ComponentResources, TypeLibraryResourceIsTheLibraryThatLoads) {
  const auto bytes =
      ResourceBytes(image.get(), L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  ASSERT_GE(bytes.size(), sizeof(MsftHeader));
  EXPECT_EQ(Bytes(bytes).Chars(0, 4), "MSFT");
  // "<dll>\1" names resource 1 explicitly: the same library as the DLL's own.
  ComPtr<ITypeLib> library;
  ASSERT_EQ(::LoadTypeLibEx((path + L"\\1").c_str(), REGKIND_NONE, library.put()), S_OK);
  EXPECT_EQ(LibAttrOf(library.Get()).guid, LIBID_kdrFileNew412);
}

// Parses the resource tree by hand, which shows the value types, the number of string tables and
// unexpected entries. The version API answers only for names it is asked about; a later test
// covers that route.
TEST_F(Win32ComponentResources, VersionResourceHasTheFixedVersionsAndEveryStringEntry) {
  const Bytes bytes(ResourceBytes(image.get(), RT_VERSION, MAKEINTRESOURCEW(1), 0x0409));
  ASSERT_GT(bytes.size(), 0u);
  const auto root = ParseVersionNode(bytes, 0);
  EXPECT_EQ(root.key, L"VS_VERSION_INFO");
  // The exact size is required before the copy, so that a short or absent value cannot be read
  // past its end.
  ASSERT_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed{};
  std::memcpy(&fixed, root.value.data(), sizeof(fixed));
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u) << "1.0";
  // The four parts are packed in pairs of words: 1.0 is 0x00010000 and 0.299 is just 299. The
  // string entries write the same version as "1.00.0299", so a new version has to be changed in
  // both forms.
  EXPECT_EQ(fixed.dwFileVersionLS, 299u) << "0.299";
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwProductVersionLS, 299u);
  EXPECT_EQ(fixed.dwFileFlags, 0u);
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed.dwFileSubtype, 0u);

  const auto* strings = root.Child(L"StringFileInfo");
  ASSERT_TRUE(strings);
  ASSERT_EQ(strings->children.size(), 1u) << "one string table";
  const auto& table = strings->children[0];
  // The key joins two hexadecimal numbers: 0409 is the language and 04b0 is 1200, the code page of
  // UTF-16. It must agree with the Translation value checked at the end, because readers use that
  // value to find this table.
  EXPECT_EQ(LowerCase(table.key), L"040904b0") << "language 0x0409, code page 1200";
  std::map<std::wstring, std::wstring> entries;
  for (const auto& entry : table.children) {
    EXPECT_EQ(entry.type, 1) << ToUtf8(entry.key);
    entries[entry.key] = entry.Text();
  }
  const std::map<std::wstring, std::wstring> expected{{L"ProductName", L"FileNew"},
                                                      {L"CompanyName", L"Vorlane"},
                                                      {L"FileDescription",
                                                       L"File New: the command of the Vorlane drawing application"},
                                                      {L"LegalCopyright",
                                                       L"Copyright (C) Vorlane. All rights reserved."},
                                                      {L"FileVersion", L"1.00.0299"},
                                                      {L"ProductVersion", L"1.00.0299"},
                                                      {L"InternalName", L"kdrFileNew412"},
                                                      {L"OriginalFilename", L"kdrFileNew412.dll"},
                                                      {L"OLESelfRegister", L""}};
  // Comparing the whole map makes an additional entry fail as well as an absent or altered one.
  EXPECT_EQ(entries, expected);

  const auto* variables = root.Child(L"VarFileInfo");
  ASSERT_TRUE(variables);
  const auto* translation = variables->Child(L"Translation");
  ASSERT_TRUE(translation);
  // One translation is a pair of 16-bit numbers, language first and code page second, hence 4
  // bytes and the reads at offsets 0 and 2.
  ASSERT_EQ(translation->value.size(), 4u);
  EXPECT_EQ(Bytes(translation->value).At<WORD>(0), 0x0409);
  EXPECT_EQ(Bytes(translation->value).At<WORD>(2), 1200);
}

// What ships beside the component carries the same version and maker.
TEST(Win32ShippedBinaries, EachHasAVersionResourceOfTheOneVersion) {
  // Keeps the trailing backslash, so that a file name can be appended directly. The binaries are
  // expected in the same folder as the component.
  const std::wstring folder = ComponentPath().substr(0, ComponentPath().rfind(L'\\') + 1);
  for (const wchar_t* name : {L"kdrFileNew_ENU.dll", L"kdrFileNew_DEU.dll", L"kdrFileNew_JPN.dll", L"kdrregister.exe"}) {
    SCOPED_TRACE(ToUtf8(name));
    const std::wstring path = folder + name;
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<std::byte> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    // Returns an empty string for an entry that is absent as well as for one that is empty. That
    // is enough here, because the one check against an empty string demands that the text is not
    // empty.
    const auto query = [&](const wchar_t* entry) {
      void* value = nullptr;
      UINT length = 0;
      const std::wstring at = std::wstring(L"\\StringFileInfo\\040904B0\\") + entry;
      return ::VerQueryValueW(data.data(), at.c_str(), &value, &length) && value && length
                 ? std::wstring(static_cast<const wchar_t*>(value))
                 : std::wstring();
    };
    EXPECT_EQ(query(L"CompanyName"), L"Vorlane");
    EXPECT_EQ(query(L"LegalCopyright"), L"Copyright (C) Vorlane. All rights reserved.");
    EXPECT_NE(query(L"FileDescription"), L"");
    EXPECT_EQ(query(L"FileVersion"), L"1.00.0299");
    EXPECT_EQ(query(L"ProductVersion"), L"1.00.0299");
    // Each file must carry its own name, so a version resource copied from one language library to
    // another without a change is noticed.
    EXPECT_EQ(query(L"OriginalFilename"), name);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // "\" asks for the fixed part of the resource. The pointer returned points into data, which
    // therefore has to outlive its use.
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 299u);
  }
}

// Goes through the version API as an installer or Explorer would, and checks that a present but
// empty entry can be told from an absent one.
TEST_F(Win32ComponentResources, VersionApiFindsEachEntryAndTheEmptyOleSelfRegister) {
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<std::byte> data(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
  const auto query = [&](const std::wstring& name) -> std::optional<std::wstring> {
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), (L"\\StringFileInfo\\040904B0\\" + name).c_str(), &value, &length)) {
      return std::nullopt;
    }
    // A zero length means the entry exists without text, and the value is then not read. nullopt
    // is kept for entries the API does not find.
    return length == 0 || value == nullptr ? std::wstring() : std::wstring(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(query(L"ProductName"), L"FileNew");
  EXPECT_EQ(query(L"FileVersion"), L"1.00.0299");
  EXPECT_EQ(query(L"ProductVersion"), L"1.00.0299");
  EXPECT_EQ(query(L"InternalName"), L"kdrFileNew412");
  EXPECT_EQ(query(L"OriginalFilename"), L"kdrFileNew412.dll");
  EXPECT_EQ(query(L"OLESelfRegister"), L"") << "present and empty";
  EXPECT_EQ(query(L"NoSuchEntry"), std::nullopt);

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 1);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), 0);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), 0);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 299);
}

// ---- Exports ----------------------------------------------------------------------------

TEST(Win32ComponentExports, OrdinalsOneToFourAreTheFourEntriesAndNothingElse) {
  const auto path = ComponentPath();
  // The export table is read from the file on disk, not from a loaded module. GetProcAddress can
  // find a name but cannot show that there are no further exports.
  const Bytes file(FileBytes(path));
  ASSERT_GT(file.size(), 0u) << ToUtf8(path);
  const auto table = ReadExports(file);
  EXPECT_EQ(table.dllName, "kdrFileNew412.dll");
  EXPECT_EQ(table.base, 1u);
  EXPECT_EQ(table.functions, 4u);
  const std::map<DWORD, std::string> expected{
      {1, "DllCanUnloadNow"}, {2, "DllGetClassObject"}, {3, "QORRegisterServer"}, {4, "QORUnregisterServer"}};
  EXPECT_EQ(table.names, expected);
  for (std::size_t i = 0; i < table.addresses.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NE(table.addresses[i], 0u);
    // An export whose address lies inside the export directory itself is no code but the text of a
    // forwarder to another DLL. Each of the four must be implemented here.
    EXPECT_FALSE(table.addresses[i] >= table.directoryBegin && table.addresses[i] < table.directoryEnd) << "forwarded";
  }
  // Tools such as regsvr32 look for the standard names. Their absence means the DLL is registered
  // only by a caller that knows the two QOR names.
  for (const auto& [ordinal, name] : table.names) {
    EXPECT_NE(name, "DllRegisterServer");
    EXPECT_NE(name, "DllUnregisterServer");
  }
}

// ---- Registration, creation, calls and unloading ---------------------------------------------

// A host's process: an apartment and the DLL loaded for its exports.
class Win32ComponentServer : public ::testing::Test {
 protected:
  // Registers the DLL for each test, and TearDown takes the registration back. The tests therefore
  // write to the real registry and need the right to do so.
  void SetUp() override {
    ASSERT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << ToUtf8(path);
    before = IdentityKeys();
    LoadOwnHandle();
    ASSERT_TRUE(exports.complete());
    modulePath = ModulePath(dll->get());
    ASSERT_EQ(exports.registerServer(), S_OK);
  }
  void TearDown() override {
    // A test may have given up its own handle to see the DLL unload, which leaves the old export
    // pointers dangling. Loading again brings back valid ones before unregistering.
    LoadOwnHandle();
    // gtest runs TearDown even when SetUp stopped at an assertion, for instance because the DLL
    // could not be loaded, and the pointer is null then.
    if (exports.unregisterServer) {
      EXPECT_EQ(exports.unregisterServer(), S_OK);
    }
    dll.reset();
  }

  // Loads only when no handle is held, so repeated calls do not pile up loads that would keep the
  // DLL in memory. The exports are looked up again each time, since a fresh load may land at
  // another address.
  void LoadOwnHandle() {
    if (!dll) dll = std::make_unique<Library>(Load(path));
    exports = Exports(dll->get());
  }
  // GetModuleHandleW does not raise the load count, so asking does not influence the unloading
  // that is being tested.
  bool Loaded() const { return ::GetModuleHandleW(path.c_str()) != nullptr; }

  // Takes the route of a late-bound host: programmatic id to class id through the registry, then
  // creation. Failures are recorded but do not stop the test, so callers assert that the returned
  // pointer is not null.
  ComPtr<IDispatch> CreateByProgId() {
    CLSID clsid{};
    EXPECT_EQ(::CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CFileNew);
    ComPtr<IDispatch> object;
    EXPECT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 object.put_void()),
              S_OK);
    return object;
  }

  // Declared first and so destroyed last: the apartment has to be open while the members below are
  // in use, in derived fixtures too.
  ComApartment apartment;
  const std::wstring path = ComponentPath();
  std::wstring modulePath;
  std::map<std::wstring, RegistryTree> before;
  // Held through a pointer so that a test can let go of it in the middle; null means that this
  // fixture has no load of its own.
  std::unique_ptr<Library> dll;
  Exports exports{nullptr};
};

TEST_F(Win32ComponentServer, RegistryNamesTheClassItsDllProgIdAndTypeLibrary) {
  EXPECT_TRUE(SameFile(modulePath, path)) << ToUtf8(modulePath);
  // A tree maps a subkey to its values and a value name to its data. The empty string stands for
  // the key itself on the first level and for the default value on the second.
  const RegistryTree classKey{
      {L"", {{L"", L"CFileNew"}}},   {L"InprocServer32", {{L"", modulePath}, {L"ThreadingModel", L"Apartment"}}},
      {L"ProgID", {{L"", kProgId}}}, {L"TypeLib", {{L"", kLibraryIdText}}},
      {L"VERSION", {{L"", L"1.0"}}},
  };
  const auto clsid = Snapshot(HKEY_CLASSES_ROOT, kClassKey);
  EXPECT_EQ(clsid, classKey) << Describe(clsid);

  const auto progId = Snapshot(HKEY_CLASSES_ROOT, kProgId);
  const RegistryTree progIdKey{{L"", {{L"", L"CFileNew"}}}, {L"CLSID", {{L"", kClassIdText}}}};
  EXPECT_EQ(progId, progIdKey) << Describe(progId);

  auto typeLib = Snapshot(HKEY_CLASSES_ROOT, kTypeLibKey);
  EXPECT_EQ(typeLib[std::wstring(L"1.0\\0\\") + kPlatform.typeLibKey][L""], modulePath) << Describe(typeLib);
  // Wine writes the flag oleaut32 adds for a library read from a file.
  EXPECT_EQ(std::wcstol(typeLib[L"1.0\\FLAGS"][L""].c_str(), nullptr, 10) & ~LIBFLAG_FHASDISKIMAGE, 0)
      << Describe(typeLib);
  // Uses count, because the index operator would insert the very key whose absence is being
  // checked.
  EXPECT_EQ(typeLib.count(std::wstring(L"1.0\\0\\") + kPlatform.otherTypeLibKey), 0u) << Describe(typeLib);
  // The 32-bit build has nothing to assert here. For it a class in its own view is already covered
  // by the snapshot above.
  if constexpr (sizeof(void*) == 8) {
    // The 64-bit DLL's class is in the 64-bit view only, so that a 32-bit
    // host finds no server it could not load (the programmatic id and the
    // type library are shared by both views; the latter tells its builds apart).
    EXPECT_TRUE(InRegistryView(kClassKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(InRegistryView(kClassKey, KEY_WOW64_32KEY));
  }

  auto iface = Snapshot(HKEY_CLASSES_ROOT, kInterfaceKey);
  EXPECT_EQ(iface[L""][L""], L"_CFileNew") << Describe(iface);
  EXPECT_EQ(LowerCase(iface[L"TypeLib"][L""]), LowerCase(kLibraryIdText)) << Describe(iface);

  // Registering again changes nothing.
  const auto registered = IdentityKeys();
  // Setup programs may register a DLL over itself, so a second run has to succeed and leave the
  // four keys just as they were.
  EXPECT_EQ(exports.registerServer(), S_OK);
  EXPECT_EQ(IdentityKeys(), registered);
}

TEST(Win32ComponentRegistration, UnregisteringLeavesTheRegistryAsItWasBefore) {
  ComApartment apartment;
  const auto path = ComponentPath();
  const auto before = IdentityKeys();
  // Starts by requiring empty keys. With something left over from another registration, the
  // comparisons with "before" could pass although this DLL removed nothing.
  for (const auto& [key, tree] : before) EXPECT_TRUE(tree.empty()) << ToUtf8(key) << " left over:\n" << Describe(tree);
  {
    // The block ends the DLL's own load before the class is looked up below, so what follows asks
    // the registry alone.
    const Library dll = Load(path);
    const Exports exports(dll.get());
    ASSERT_TRUE(exports.complete());
    ASSERT_EQ(exports.registerServer(), S_OK);
    for (const auto& [key, tree] : IdentityKeys()) EXPECT_FALSE(tree.empty()) << ToUtf8(key) << " not written";

    EXPECT_EQ(exports.unregisterServer(), S_OK);
    EXPECT_EQ(IdentityKeys(), before);
    // Nothing to remove is no failure.
    EXPECT_EQ(exports.unregisterServer(), S_OK);
    EXPECT_EQ(IdentityKeys(), before);
  }
  CLSID clsid{};
  EXPECT_NE(::CLSIDFromProgID(kProgId, &clsid), S_OK);
  ComPtr<IUnknown> object;
  EXPECT_EQ(::CoCreateInstance(CLSID_CFileNew, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.put_void()),
            REGDB_E_CLASSNOTREG);
}

// The host's side for the calls: the command control and walker the dialog
// makes, the provider and its application, the report service, and the
// application's help file in the registry.
class Win32ComponentCalls : public Win32ComponentServer {
 protected:
  Win32ComponentCalls() {
    // Runs after the member initializers, so the doubles exist and are registered by now. The
    // application's key name leads the component to the help value that helpFile wrote under the
    // same name.
    application->applicationKeyName = kApplicationKeyName;
    provider->current = application;
  }

  static constexpr wchar_t kApplicationKeyName[] = L"kdrIdentity.Test";
  static constexpr wchar_t kHelpFile[] = L"C:\\Program Files\\Identity\\ident.chm";
  RegisteredDouble<CommandControlDouble> controls{CLSID_zuCommand, L"TXQComndLib.zuCommand"};
  RegisteredDouble<DirWalkDouble> walkers{CLSID_DirWalk, L"kdrDirWalk412.DirWalk"};
  RegisteredDouble<ErrorReporterDouble> reporters{CLSID_ErrorReporter};
  ComPtr<HostApplicationDouble> application = Make<HostApplicationDouble>();
  ComPtr<ApplicationProviderDouble> provider = Make<ApplicationProviderDouble>();
  // The factory gives out the fixture's one provider instead of a new double, so what a test
  // changes on application or provider reaches the component. The lambda reads the member on each
  // call, and provider is declared earlier so that it outlives this registration.
  RegisteredDouble<ApplicationProviderDouble> providers{CLSID_ApplicationProvider, nullptr,
                                                        [this] { return provider; }};
  // The path is the applications key, the application's name and "\Help\HelpFile"; the file name
  // is the default value of that last key. It is written to HKEY_LOCAL_MACHINE, so these tests
  // need the right to write there.
  ScopedMachineValue helpFile{std::wstring(settings::kApplicationsKey) + kApplicationKeyName + L"\\Help\\HelpFile",
                              kHelpFile};

  // Every report the component made, for a failure message.
  std::string Reports() const {
    // Gathers over each reporter that was created, since the component may make more than one in
    // the course of a test.
    std::wstring text;
    for (const auto& reporter : reporters.created) {
      for (const auto& r : reporter->reports) text += L"  " + r.location + L": " + r.description + L"\n";
    }
    return ToUtf8(text);
  }
  std::size_t ReportCount() const {
    std::size_t count = 0;
    for (const auto& reporter : reporters.created) count += reporter->reports.size();
    return count;
  }
};

// The arguments come by value because DISPPARAMS wants a pointer to modifiable variants. IDispatch
// takes positional arguments last one first, so a call with several would have to pass them in
// reverse; the calls here have at most one. The variants are not cleared here.
HRESULT Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> arguments, VARIANT* result) {
  DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
  ExcepInfo exception;
  UINT argumentError = 0;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception.put(), &argumentError);
}

// The variant only points at the caller's slot and takes no reference, so the slot has to outlive
// the call and the variant must not be used to own anything. VT_BYREF lets the component write to
// the slot, which is why callers check it afterwards.
VARIANT ByReference(IDispatch** slot) {
  VARIANT argument;
  ::VariantInit(&argument);
  argument.vt = VT_DISPATCH | VT_BYREF;
  argument.ppdispVal = slot;
  return argument;
}

TEST_F(Win32ComponentCalls, CreatedByProgIdFromTheRegisteredDll) {
  const auto object = CreateByProgId();
  ASSERT_TRUE(object);
  // Finding the code's module shows that COM loaded the registered file and not another copy of
  // the DLL from elsewhere.
  EXPECT_TRUE(SameFile(ModuleOfObject(object.Get()), modulePath)) << ToUtf8(ModuleOfObject(object.Get()));

  ComPtr<_CFileNew> table;
  EXPECT_EQ(object.As(&table), S_OK);
  ComPtr<IUnknown> identity1, identity2;
  EXPECT_EQ(object.As(&identity1), S_OK);
  EXPECT_EQ(table.As(&identity2), S_OK);
  // COM requires that IUnknown asked from any interface of one object gives the same pointer;
  // hosts compare objects by it.
  EXPECT_EQ(identity1.Get(), identity2.Get());
  ComPtr<IClassFactory> notThis;
  EXPECT_EQ(object.As(&notThis), E_NOINTERFACE);

  UINT count = 0;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
  EXPECT_EQ(TypeAttr(info.Get())->guid, IID__CFileNew);
  EXPECT_EQ(ReportCount(), 0u) << Reports();
}

TEST_F(Win32ComponentCalls, GetIDsOfNamesAnswersBothMembersAndTheParameter) {
  const auto object = CreateByProgId();
  ASSERT_TRUE(object);
  const struct {
    std::vector<const wchar_t*> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  } cases[] = {
      {{L"Command_Initialize"}, S_OK, {kCommandInitializeId}},
      {{L"HelpFileName"}, S_OK, {kHelpFileNameId}},
      {{L"helpfilename"}, S_OK, {kHelpFileNameId}},
      {{L"Command_Initialize", L"BasicCmd"}, S_OK, {kCommandInitializeId, 0}},
      {{L"NoSuchMember"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.names[0]) + (c.names.size() > 1 ? " + parameter" : ""));
    std::vector<LPOLESTR> names;
    for (const auto* name : c.names) names.push_back(const_cast<LPOLESTR>(name));
    // The filler value shows whether the call really wrote each id. A slot left untouched would
    // still hold 12345 and fail the comparison.
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(
        object->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), LOCALE_USER_DEFAULT, ids.data()),
        c.hr);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(Win32ComponentCalls, BothMembersByMemberIdThroughIDispatch) {
  const auto object = CreateByProgId();
  ASSERT_TRUE(object);

  // Automation clients that cannot tell a property from a method without arguments send both flags
  // together, so that form must read the property too.
  for (const WORD flags : {WORD{DISPATCH_PROPERTYGET}, WORD{DISPATCH_PROPERTYGET | DISPATCH_METHOD}}) {
    SCOPED_TRACE(flags);
    Variant result;
    EXPECT_EQ(Invoke(object.Get(), kHelpFileNameId, flags, {}, result.get()), S_OK);
    EXPECT_EQ(result->vt, VT_BSTR);
    // bstrVal is meaningful only in a string variant. The guard keeps a wrong type from turning a
    // failed check into a crash.
    if (result->vt == VT_BSTR) {
      EXPECT_EQ(std::wstring(result->bstrVal, ::SysStringLen(result->bstrVal)), kHelpFile);
    }
  }

  // The host's command by reference: an empty one first, then a real one.
  IDispatch* none = nullptr;
  VARIANT result;
  ::VariantInit(&result);
  // A null command is still an assignment: the dialog and its control get built, and the control
  // records a "putref" with no object. That shows the building does not depend on the command.
  EXPECT_EQ(Invoke(object.Get(), kCommandInitializeId, DISPATCH_METHOD, {ByReference(&none)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(controls.created.size(), 1u) << "reaching the control builds the dialog, which makes its control";
  EXPECT_EQ(controls.Last()->commandAssignments, std::vector<std::wstring>{L"putref"});
  EXPECT_EQ(controls.Last()->command, nullptr);

  const auto command = Make<HostCommandDouble>();
  IDispatch* slot = command.Get();
  EXPECT_EQ(Invoke(object.Get(), kCommandInitializeId, DISPATCH_METHOD, {ByReference(&slot)}, nullptr), S_OK);
  EXPECT_EQ(slot, static_cast<IDispatch*>(command.Get())) << "BasicCmd itself is not changed";
  // Still one control: the second call reaches the dialog that the first one built and only
  // replaces its command.
  EXPECT_EQ(controls.created.size(), 1u);
  EXPECT_EQ(controls.Last()->command.Get(), static_cast<IDispatch*>(command.Get()));
  EXPECT_TRUE(command->invokes.empty()) << "the command is handed on, not used";

  // An id that the interface does not have is refused by the return value alone, and the next
  // check shows that it is not written to the report service.
  EXPECT_EQ(Invoke(object.Get(), 0x60030099, DISPATCH_METHOD, {}, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(ReportCount(), 0u) << Reports();
}

TEST_F(Win32ComponentCalls, BothMembersThroughTheInterfaceTable) {
  const auto object = CreateByProgId();
  ASSERT_TRUE(object);
  ComPtr<_CFileNew> table;
  ASSERT_EQ(object.As(&table), S_OK);

  Bstr help;
  EXPECT_EQ(table->get_HelpFileName(help.put()), S_OK);
  EXPECT_EQ(help.str(), kHelpFile);
  // The table route can be given a null result pointer, which has to be refused before anything is
  // written through it.
  EXPECT_EQ(table->get_HelpFileName(nullptr), E_POINTER);

  const auto command = Make<HostCommandDouble>();
  IDispatch* slot = command.Get();
  EXPECT_EQ(table->Command_Initialize(&slot), S_OK);
  EXPECT_EQ(slot, static_cast<IDispatch*>(command.Get()));
  ASSERT_EQ(controls.created.size(), 1u);
  EXPECT_EQ(controls.Last()->command.Get(), static_cast<IDispatch*>(command.Get()));
  EXPECT_EQ(ReportCount(), 0u) << Reports();
}

TEST_F(Win32ComponentCalls, HelpFileNameIsEmptyWithoutAHelpValueOrWithAnEmptyOne) {
  const auto object = CreateByProgId();
  ASSERT_TRUE(object);
  ComPtr<_CFileNew> table;
  ASSERT_EQ(object.As(&table), S_OK);
  const std::wstring emptyName = L"kdrIdentity.EmptyHelp";
  // Lives beside the fixture's own help value under the same applications key. It is a local
  // object and goes first, before the fixture's value removes its part of the tree.
  const ScopedMachineValue empty(std::wstring(settings::kApplicationsKey) + emptyName + L"\\Help\\HelpFile", L"");
  // The first name has no key at all and the second has one with an empty value. Both have to give
  // an empty string without a report, so a host need not tell them apart.
  for (const std::wstring& keyName : {std::wstring(L"kdrIdentity.NoHelp"), emptyName}) {
    SCOPED_TRACE(ToUtf8(keyName));
    application->applicationKeyName = keyName;
    Bstr help;
    EXPECT_EQ(table->get_HelpFileName(help.put()), S_OK);
    EXPECT_EQ(help.str(), L"");
  }
  EXPECT_EQ(ReportCount(), 0u) << Reports();
}

// The user's close as the host's controls see it. The dialog shows and is
// driven, so the test takes the desktop's lock with the end-to-end tests.
class EndToEndUserCloseOnDoubles : public Win32ComponentCalls {};

TEST_F(EndToEndUserCloseOnDoubles, DestroysTheWindowAndUnadvisesBothSinksBeforeTheCloseReturns) {
  const auto object = CreateByProgId();
  ASSERT_TRUE(object);
  ComPtr<_CFileNew> fileNew;
  ASSERT_EQ(object.As(&fileNew), S_OK);
  const auto command = Make<HostCommandDouble>();
  const auto host = Make<HostApplicationDouble>();
  host->applicationKeyName = kApplicationKeyName;
  command->application = host;
  IDispatch* slot = command.Get();
  ASSERT_EQ(fileNew->Command_Initialize(&slot), S_OK);
  ASSERT_EQ(controls.created.size(), 1u);
  ASSERT_EQ(walkers.created.size(), 1u);
  CommandControlDouble& control = *controls.created[0].Get();
  DirWalkDouble& walker = *walkers.created[0].Get();
  // The result has one entry for each connected sink, so a single S_OK also shows that the dialog
  // listens to the control exactly once.
  EXPECT_EQ(control.RaiseInitialize(), std::vector<HRESULT>{S_OK});

  // The numbers start at 99, a value none of the checks accepts, so a step that never ran cannot
  // pass for a clean close.
  struct AtTheClose {
    bool windowGone = false;
    std::size_t controlSinks = 99, walkerSinks = 99;
    ULONG controlReferences = 99, walkerReferences = 99;  // the test's own one is left
  } seen;
  e2e::RunInsideDialog(
      [&] {
        control.RaiseActivate();
        return S_OK;
      },
      {{"close it as the close box does", [&](e2e::DialogView& v) {
          // The window handle is taken before the close, because afterwards the view has no window
          // to ask. SendMessageW returns only when the close has been handled, so the values read
          // next are those at the moment it returns.
          const HWND dialog = v.window();
          ::SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
          seen.windowGone = !::IsWindow(dialog);
          seen.controlSinks = control.events.Connections();
          seen.walkerSinks = walker.events.Connections();
          seen.controlReferences = control.References();
          seen.walkerReferences = walker.References();
        }}});
  EXPECT_TRUE(seen.windowGone);
  EXPECT_EQ(seen.controlSinks, 0u);
  EXPECT_EQ(seen.walkerSinks, 0u);
  // The one reference left is the test's own, held in the list of created controls. A higher count
  // would mean that the dialog still holds the control after closing.
  EXPECT_EQ(seen.controlReferences, 1u);
  EXPECT_EQ(seen.walkerReferences, 1u);
  EXPECT_EQ(host->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(control.finishedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});

  // The old control's events reach nothing; reaching the dialog again builds
  // it afresh, with a control and a walker of its own.
  EXPECT_TRUE(control.RaiseTerminate().empty());
  EXPECT_EQ(fileNew->Command_Initialize(&slot), S_OK);
  EXPECT_EQ(controls.created.size(), 2u);
  EXPECT_EQ(walkers.created.size(), 2u);
  EXPECT_NE(e2e::FindDialog(false), nullptr);
}

// A host that misbehaves while an activation is under way, through a
// command control that raises whatever its host asks whenever it asks (the
// stand-in refuses an event raised inside another). The primary folder
// holds one template, which the walker reports.
class EndToEndMisbehavingHostOnDoubles : public Win32ComponentCalls {
 public:
  EndToEndMisbehavingHostOnDoubles() {
    // Clears what an earlier, perhaps interrupted, run may have remembered; the destructor clears
    // again for the next one. Without this the dialog could start from another template than the
    // one this fixture offers.
    ForgetLastTemplate();
    host->applicationKeyName = kApplicationKeyName;
    host->primaryTemplatePath = folder.path();
    command->application = host;
  }
  ~EndToEndMisbehavingHostOnDoubles() override { ForgetLastTemplate(); }

  // What OK remembers for the application, under HKEY_CURRENT_USER.
  static void ForgetLastTemplate() {
    const std::wstring key = std::wstring(settings::kApplicationsKey) + kApplicationKeyName;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  }

  // Command_Initialize (which builds the dialog, or builds it afresh), then
  // the new control's Initialize.
  void Initialize() {
    if (!fileNew) {
      const auto object = CreateByProgId();
      ASSERT_TRUE(object);
      ASSERT_EQ(object.As(&fileNew), S_OK);
    }
    // Counts instead of expecting 1, because a test may call this again after the dialog ended. It
    // must not be called while a dialog still stands: Command_Initialize would reuse it and make
    // no new control.
    const std::size_t controlsBefore = controls.created.size();
    IDispatch* slot = command.Get();
    ASSERT_EQ(fileNew->Command_Initialize(&slot), S_OK);
    ASSERT_EQ(controls.created.size(), controlsBefore + 1);
    // Comes after Command_Initialize, which creates the walker, and before the activation that
    // makes it walk. The folder's path is the key under which the double finds its one item.
    walker().items[folder.path()] = {FoundItem{folder.path(), L"", L"a.kdr"}};
    EXPECT_EQ(control().RaiseInitialize(), std::vector<HRESULT>{S_OK});
  }
  // One activation, the steps inside its modal loop.
  e2e::ScriptResult Activate(std::vector<e2e::Step> steps) {
    // Bound before the loop starts, so that the activation is raised on this control even if a
    // step makes a newer one and control() would then give that.
    CommandControlDouble& raised = control();
    return e2e::RunInsideDialog(
        [&] {
          raised.RaiseActivate();
          return S_OK;
        },
        std::move(steps));
  }

  // The newest control, not a fixed one: after the dialog is built afresh this means another
  // object. Tests that need the earlier control take a reference to it beforehand.
  CommandControlDouble& control() const { return *controls.Last(); }
  DirWalkDouble& walker() const { return *walkers.Last(); }
  HostDocumentsDouble& documents() const { return *static_cast<HostDocumentsDouble*>(host->documents.Get()); }
  std::wstring Template() const { return folder / L"a.kdr"; }
  // The reports after Initialize's own (no locator of the language library
  // is registered here, so Initialize reports 429).
  std::vector<std::wstring> LaterReports() const {
    std::vector<std::wstring> later;
    for (const auto& reporter : reporters.created) {
      for (const auto& r : reporter->reports) {
        // Leaves out by location whatever Initialize reported, so the tests can demand an empty
        // list of what came later.
        if (r.location != L"kdrFileNew.FFileNew zuCommand1_Initialize") later.push_back(r.location);
      }
    }
    return later;
  }

  winsupport::TempFolder folder{L"kdr-host"};
  ComPtr<HostCommandDouble> command = Make<HostCommandDouble>();
  ComPtr<HostApplicationDouble> host = Make<HostApplicationDouble>();
  ComPtr<_CFileNew> fileNew;
};

e2e::Step Press(const char* name, int id) {
  return {std::string("press ") + name, [id](e2e::DialogView& v) { EXPECT_TRUE(v.ClickControl(id)); }};
}

TEST_F(EndToEndMisbehavingHostOnDoubles, ATerminateFromATimerInTheModalLoopEndsTheDialogAsTheUsersCloseDoes) {
  Initialize();
  // Both references are taken now, because the second Initialize below creates a new control and
  // walker that control() and walker() would return instead. The doubles themselves stay in the
  // lists of created objects.
  CommandControlDouble& first = control();
  DirWalkDouble& firstWalker = walker();
  const auto run = Activate({{"the host terminates", [&](e2e::DialogView&) { first.RaiseTerminate(); }}});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(e2e::FindDialog(false), nullptr) << "the window is destroyed";
  EXPECT_EQ(first.events.Connections(), 0u);
  EXPECT_EQ(firstWalker.events.Connections(), 0u);
  // Here the host ended the dialog, so it is not told about it. In the case of the user's close
  // and of OK, both puts are expected once with VARIANT_TRUE.
  EXPECT_TRUE(host->dialogDismissedPuts.empty());
  EXPECT_TRUE(first.finishedPuts.empty());
  EXPECT_EQ(LaterReports(), std::vector<std::wstring>{}) << Reports();

  // A later Initialize builds the dialog afresh, and it serves as before.
  Initialize();
  EXPECT_EQ(walkers.created.size(), 2u);
  // A full pass with OK shows that the terminated dialog left no state behind: the template
  // reaches the documents and both puts arrive.
  const auto again = Activate({Press("OK", e2e::kCmdOK)});
  EXPECT_FALSE(again.timedOut);
  EXPECT_EQ(documents().templates, std::vector<std::wstring>{Template()});
  EXPECT_EQ(host->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(control().finishedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(LaterReports(), std::vector<std::wstring>{}) << Reports();
}

// Declared ahead because ReentryCase names the fixture in a function type while the fixture's base
// is a template over ReentryCase.
class EndToEndReentryOnDoubles;

// Where the host raises a second Activate while the first is under way.
struct ReentryCase {
  const char* name;
  // Puts raise inside a member of the host's; none: a step of the modal loop raises it.
  std::function<void(EndToEndReentryOnDoubles&, const std::function<void()>& raise)> arrange;
};

// gtest finds this by argument lookup when it prints a parameter. Without it the case would be
// shown as raw bytes.
void PrintTo(const ReentryCase& c, std::ostream* out) { *out << c.name; }

class EndToEndReentryOnDoubles : public EndToEndMisbehavingHostOnDoubles,
                                 public ::testing::WithParamInterface<ReentryCase> {
 public:
  winsupport::EventRecorder itemSink{DIID___DirWalk};  // a second sink of the walker's reports
  // 0 means that the second sink was never connected, and the test then skips the disconnecting.
  // Only the case of the walker's event sets it.
  DWORD itemCookie = 0;
};

// Runs one activation to its OK while the host raises a second one from the place the case names.
// The count of walks and the single template, dismissal and finish together show that the second
// did nothing and the first was not disturbed.
TEST_P(EndToEndReentryOnDoubles, IsRefusedShowsAndFillsNothingAndTheFirstGoesOn) {
  Initialize();
  int raised = 0;
  std::size_t walksBefore = 0, walksAfter = 0;
  const std::function<void()> raise = [&] {
    // The arranged member can be reached more than once, and the nested activation might reach it
    // again. Raising only the first time keeps this from recursing and keeps the two walk counts
    // from one single attempt.
    if (raised++ != 0) return;
    // Counted directly around the nested call. The first activation walks the folder itself, so a
    // count taken over the whole test would not tell the two apart.
    walksBefore = walker().walks.size();
    e2e::RaiseExpectingNoDialog([&] {
      control().RaiseActivate();
      return S_OK;
    });
    walksAfter = walker().walks.size();
  };
  std::vector<e2e::Step> steps;
  // With an arrangement the host raises from inside one of its members. Without one, a step ahead
  // of OK raises from the modal loop, while the dialog is open.
  if (GetParam().arrange) {
    GetParam().arrange(*this, raise);
  } else {
    steps.push_back({"the host activates again", [&](e2e::DialogView&) { raise(); }});
  }
  steps.push_back(Press("OK", e2e::kCmdOK));
  const auto run = Activate(steps);
  if (itemCookie != 0) walker().events.Unadvise(itemCookie);

  // Without this check a case whose member is never called would pass, since both walk counts
  // would still be 0.
  EXPECT_GE(raised, 1) << "the host's call never ran";
  EXPECT_EQ(walksAfter, walksBefore) << "the tree was filled again";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(e2e::FindDialog(true), nullptr);
  EXPECT_EQ(documents().templates, std::vector<std::wstring>{Template()});
  EXPECT_EQ(host->dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(control().finishedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(LaterReports(), std::vector<std::wstring>{}) << Reports();
}

// Each arrangement hangs the raise on one host member: while the document is added, during the
// follow-up, in either of the two closing puts, or in the middle of the walk. The generic lambdas
// take the fixture as f and reach its doubles through its public members.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndReentryOnDoubles,
    ::testing::Values(ReentryCase{"FromTheModalLoop", nullptr},
                      ReentryCase{"FromDocumentsAdd",
                                  [](auto& f, const auto& raise) { f.documents().onAdd = raise; }},
                      ReentryCase{"FromFollowUp",
                                  [](auto& f, const auto& raise) {
                                    static_cast<HostFollowUpDouble*>(f.host->followUp.Get())->inside[L"FollowUp"] =
                                        raise;
                                  }},
                      ReentryCase{"FromTheDialogDismissedPut",
                                  [](auto& f, const auto& raise) { f.host->inside[L"DialogDismissed"] = raise; }},
                      ReentryCase{"FromTheFinishedPut",
                                  [](auto& f, const auto& raise) { f.control().inside[L"Finished"] = raise; }},
                      ReentryCase{"FromTheWalkersItemFound",
                                  [](auto& f, const auto& raise) {
                                    // The callback keeps its own copy of raise, but the variables
                                    // raise refers to belong to the test body, so it may only fire
                                    // while that body runs.
                                    f.itemSink.onEvent = [raise](const winsupport::Event&) { raise(); };
                                    EXPECT_EQ(f.walker().events.Advise(f.itemSink.Sink(), &f.itemCookie), S_OK);
                                  }}),
    [](const ::testing::TestParamInfo<ReentryCase>& param) { return std::string(param.param.name); });

TEST_F(Win32ComponentServer, DllCanUnloadNowCountsObjectsAndLocksNotTheFactory) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(::CoGetClassObject(CLSID_CFileNew, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.put_void()),
            S_OK);
  // A class factory by itself does not count as use of the DLL. A host that wants to keep the DLL
  // while it holds just the factory has to call LockServer.
  EXPECT_EQ(exports.canUnloadNow(), S_OK) << "a factory alone holds nothing";

  ComPtr<IDispatch> first, second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, first.put_void()), S_OK);
  EXPECT_EQ(exports.canUnloadNow(), S_FALSE);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID__CFileNew, second.put_void()), S_OK);
  first.Reset();
  // Two objects were made and one is gone, so the count is 1 and not 0. This tells a counter from
  // a mere flag.
  EXPECT_EQ(exports.canUnloadNow(), S_FALSE);
  second.Reset();
  EXPECT_EQ(exports.canUnloadNow(), S_OK);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(exports.canUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // Locks are counted too: two locks and one unlock leave one, and the DLL has to stay until the
  // second unlock.
  EXPECT_EQ(exports.canUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(exports.canUnloadNow(), S_OK);
}

TEST_F(Win32ComponentServer, ClassFactoryRefusesWhatItCannotMake) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(
      exports.getClassObject(CLSID_ErrorReporter, IID_IClassFactory, factory.put_void()),
      CLASS_E_CLASSNOTAVAILABLE);
  // A refused request has to leave the result pointer null, so that a caller who misses the error
  // code does not use garbage.
  EXPECT_EQ(factory, nullptr);
  ASSERT_EQ(exports.getClassObject(CLSID_CFileNew, IID_IClassFactory, factory.put_void()),
            S_OK);
  ComPtr<IUnknown> object;
  // Any object will do as the outer one, because aggregation is refused before it matters who
  // asks.
  const auto outer = Make<HostCommandDouble>();
  EXPECT_EQ(factory->CreateInstance(static_cast<IDispatch*>(outer.Get()), IID_IUnknown,
                                    object.put_void()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, object.put_void()),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // In the second refusal the class exists and only the interface is wrong, so an object may have
  // been made and dropped on the way. The count must be back at zero either way.
  EXPECT_EQ(exports.canUnloadNow(), S_OK) << "a refused creation leaves nothing alive";
}

TEST_F(Win32ComponentServer, CoFreeUnusedLibrariesUnloadsTheDllOnlyWhenNothingIsAlive) {
  auto object = CreateByProgId();
  ASSERT_TRUE(object);
  // From here on the pointers in exports are no longer covered by a load of the test's own, so the
  // test asks through COM and Loaded() until TearDown loads the DLL again.
  dll.reset();  // COM's load is the only one left
  ASSERT_TRUE(Loaded());

  ::CoFreeUnusedLibraries();
  ASSERT_TRUE(Loaded()) << "unloaded under a live object";
  // Calling into the object shows that its code is really still there, beyond the module handle
  // being found.
  Variant help;
  EXPECT_EQ(Invoke(object.Get(), kHelpFileNameId, DISPATCH_PROPERTYGET, {}, help.get()), S_OK);
  object.Reset();
  ::CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded());

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(::CoGetClassObject(CLSID_CFileNew, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.put_void()),
            S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // The factory is gone but its lock remains, so the lock alone has to keep the DLL loaded.
  factory.Reset();
  ::CoFreeUnusedLibraries();
  ASSERT_TRUE(Loaded()) << "unloaded under a lock";
  // Undoing the lock takes a factory again. It need not be the one that locked, because the count
  // belongs to the DLL and not to the factory object.
  ASSERT_EQ(::CoGetClassObject(CLSID_CFileNew, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.put_void()),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Reset();
  ::CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded());
}

// ---- Without any host piece ---------------------------------------------------------------

class Win32ComponentWithoutHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests are about a machine without the host's pieces. If one of them is registered, the
    // real piece would answer and the expectations would not hold, so the test is skipped rather
    // than failed.
    for (const GUID* clsid : {&CLSID_ErrorReporter, &CLSID_ApplicationProvider, &CLSID_ResourceLibraryLocator,
                              &CLSID_zuCommand, &CLSID_DirWalk}) {
      if (ClassAnswers(*clsid)) GTEST_SKIP() << ToUtf8(GuidText(*clsid)) << " is registered here";
    }
    // Checked separately, since a programmatic id can be registered although the class id known
    // here is not.
    for (const wchar_t* progId : {L"TXQComndLib.zuCommand", L"kdrDirWalk412.DirWalk"}) {
      CLSID clsid{};
      if (SUCCEEDED(::CLSIDFromProgID(progId, &clsid))) GTEST_SKIP() << ToUtf8(progId) << " is registered here";
    }
    ASSERT_TRUE(exports.complete());
  }

  ComApartment apartment;
  const std::wstring path = ComponentPath();
  // The order of declaration is the order of need: the apartment is open and the path known before
  // the DLL loads, the exports come from the loaded DLL, and destruction runs the other way round.
  Library dll = Load(path);
  Exports exports{dll.get()};
};

TEST_F(Win32ComponentWithoutHost, CreateReadHelpFileNameInitializeAndReleaseAllAnswerSOk) {
  const auto windows = ProcessWindows();
  ComPtr<IClassFactory> factory;
  // Goes straight to the DLL's export, so no registration is needed and none is made.
  ASSERT_EQ(exports.getClassObject(CLSID_CFileNew, IID_IClassFactory, factory.put_void()),
            S_OK);
  ComPtr<_CFileNew> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID__CFileNew, object.put_void()), S_OK);

  // No provider: the failure to make one is reported into nothing.
  Bstr help;
  EXPECT_EQ(object->get_HelpFileName(help.put()), S_OK);
  EXPECT_EQ(help.str(), L"");
  Variant result;
  EXPECT_EQ(Invoke(object.Get(), kHelpFileNameId, DISPATCH_PROPERTYGET, {}, result.get()), S_OK);
  EXPECT_EQ((*result).vt, VT_BSTR);
  // SysStringLen gives 0 for a null string as well as for an empty one, and automation treats the
  // two as equal.
  EXPECT_EQ(::SysStringLen((*result).bstrVal), 0u);

  // No command control can be made for the dialog.
  IDispatch* none = nullptr;
  EXPECT_EQ(object->Command_Initialize(&none), S_OK);
  EXPECT_EQ(none, nullptr);
  // Neither a null address nor an empty slot is an error for this member, even when no control can
  // be made to receive the command.
  EXPECT_EQ(object->Command_Initialize(nullptr), S_OK);
  EXPECT_EQ(Invoke(object.Get(), kCommandInitializeId, DISPATCH_METHOD, {ByReference(&none)}, nullptr), S_OK);
  const auto command = Make<HostCommandDouble>();
  IDispatch* slot = command.Get();
  EXPECT_EQ(object->Command_Initialize(&slot), S_OK);
  EXPECT_EQ(slot, static_cast<IDispatch*>(command.Get()));

  EXPECT_EQ(exports.canUnloadNow(), S_FALSE);
  // Reset returns the references left, so 0 shows that this was the last one and that the object
  // did not keep itself alive through its dialog.
  EXPECT_EQ(object.Reset(), 0u);
  factory.Reset();
  EXPECT_EQ(exports.canUnloadNow(), S_OK);
  EXPECT_EQ(ProcessWindows(), windows) << "a window of the dialog outlived its object";
  // The one reference is the test's own. A higher count would mean that the command passed in was
  // kept although there was no control to hand it to.
  EXPECT_EQ(command->References(), 1u) << "the command object is not held after the release";
}

// ---- Loading alone ------------------------------------------------------------------------

// What loading could touch: the component's keys, and the names one level
// below the roots that a registration or a setting would add to.
std::map<std::wstring, std::vector<std::wstring>> RegistryLandmarks() {
  std::map<std::wstring, std::vector<std::wstring>> landmarks;
  // An empty path means the root key itself. The list goes one level deep, so a new key is noticed
  // in the listing of its parent, while a changed value inside an existing key is not.
  const struct {
    HKEY root;
    const wchar_t* label;
    const wchar_t* path;
  } places[] = {{HKEY_CLASSES_ROOT, L"HKCR", L""},
                {HKEY_CLASSES_ROOT, L"HKCR", L"CLSID"},
                {HKEY_CLASSES_ROOT, L"HKCR", L"TypeLib"},
                {HKEY_CLASSES_ROOT, L"HKCR", L"Interface"},
                {HKEY_CURRENT_USER, L"HKCU", L"Software"},
                {HKEY_LOCAL_MACHINE, L"HKLM", L"Software"},
                {HKEY_CURRENT_USER, L"HKCU", L"Software\\Vorlane"},
                {HKEY_LOCAL_MACHINE, L"HKLM", L"Software\\Vorlane"}};
  for (const auto& place : places) {
    const Key key = OpenKey(place.root, place.path);
    // A key that cannot be opened gives an empty list under its label, so the map has the same
    // shape before and after and can be compared as a whole.
    landmarks[std::wstring(place.label) + L"\\" + place.path] =
        key.get() ? SubkeyNames(key.get()) : std::vector<std::wstring>{};
  }
  for (const auto& [path, tree] : IdentityKeys()) {
    // The component's own four keys are listed with their subkeys, deeper than the places above,
    // because a registration done on loading would show there first.
    for (const auto& [sub, values] : tree) landmarks[L"HKCR\\" + path].push_back(sub);
  }
  return landmarks;
}

TEST(Win32ComponentLoading, LoadAndFreeLeaveNoWindowThreadOrRegistryChange) {
  const auto path = ComponentPath();
  // A module that is already loaded would only have its count raised and lowered. Its entry point
  // would not run, and the check that it is gone at the end could not hold.
  if (::GetModuleHandleW(path.c_str()) != nullptr) GTEST_SKIP() << "the DLL is loaded already";
  const auto windows = ProcessWindows();
  const auto threads = ProcessThreads();
  const auto registry = RegistryLandmarks();

  Library module(::LoadLibraryW(path.c_str()));
  ASSERT_NE(module.get(), nullptr);
  EXPECT_EQ(ProcessWindows(), windows) << "while loaded";
  EXPECT_EQ(ProcessThreads(), threads) << "while loaded";
  // release() hands the module over so that it is freed exactly once, here, where the result can
  // be checked and the state afterwards compared.
  EXPECT_TRUE(::FreeLibrary(module.release()));

  EXPECT_EQ(::GetModuleHandleW(path.c_str()), nullptr) << "still loaded";
  EXPECT_EQ(ProcessWindows(), windows);
  EXPECT_EQ(ProcessThreads(), threads);
  EXPECT_EQ(RegistryLandmarks(), registry);
}

}  // namespace
}  // namespace kdr::test::win32
