// The host platform's stand-ins as real COM servers in the test prefix:
// registration (by the tool and by the exports), creation by programmatic id
// and class id, the contract's member ids and operation positions, the error
// log, the locator's rule, the provider's one object, the command control's
// events and their order, and the walker over real folders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Dispatch.h"
#include "base/win32/Events.h"
#include "base/win32/Handle.h"
#include "fakes/ShellLinks.h"
#include "tests/win32/doubles/HostDoubles.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/support/EventRecorder.h"
#include "tests/win32/support/RegistrySnapshot.h"
#include "tests/win32/support/WinTestSupport.h"

#include <shlobj.h>

#include "HostPlatform.h"
#include "TXQComndLib.h"
#include "kdrDirWalk412.h"
#include "zuCommandDriver.h"

namespace kdr::test::win32 {
namespace {

using kdr::win32::Bstr;
using kdr::win32::ExcepInfo;
using kdr::win32::LongVariant;
using kdr::win32::ObjectVariant;
using kdr::win32::ShortVariant;
using kdr::win32::TextReference;
using kdr::win32::TextVariant;
using kdr::win32::ThrowIfFailed;
using kdr::win32::Variant;
using winsupport::BuildFolder;
using winsupport::Event;
using winsupport::EventRecorder;
using winsupport::FileExists;
using winsupport::GuidText;
using winsupport::MakeShortcut;
using winsupport::ReadBytes;
using winsupport::Split;

// HRESULT_FROM_WIN32 wraps the Win32 code 170 as 0x800700AA. The command control's Raise calls
// answer it when a handler asks for an event that may not start while another is being delivered.
const HRESULT kBusy = HRESULT_FROM_WIN32(ERROR_BUSY);

// ---- Where the stand-ins are -------------------------------------------------------

std::wstring BuildFile(const wchar_t* name) { return BuildFolder() + L"\\" + name; }

// BuildFile joins these names to the build folder. The registration tests also spell them out in
// the tool's command lines and expected output, so a rename has to reach both places.
constexpr wchar_t kHostPlatformDll[] = L"HostPlatform.dll";
constexpr wchar_t kCommandOcx[] = L"TXQCmCtl.ocx";
constexpr wchar_t kWalkerOcx[] = L"kdrDirWalk412.ocx";

// What each stand-in registers, to look for it and for its absence.
struct StandInClass {
  const wchar_t* file;
  // The address of an id constant from the included headers, so the table holds no copy of the id
  // and reading it takes a dereference.
  const CLSID* clsid;
  const wchar_t* progId;
};
// StandInKeysPresent and the tool test both walk this table. A class left out of it would be
// neither created by the tool test nor looked for after unregistering.
const StandInClass kStandInClasses[] = {
    {kHostPlatformDll, &CLSID_ErrorReporter, L"HostPlatform.ErrorReporter"},
    {kHostPlatformDll, &CLSID_ResourceLibraryLocator, L"HostPlatform.ResourceLibraryLocator"},
    {kHostPlatformDll, &CLSID_ApplicationProvider, L"HostPlatform.ApplicationProvider"},
    {kCommandOcx, &CLSID_zuCommand, L"TXQComndLib.zuCommand"},
    {kWalkerOcx, &CLSID_DirWalk, L"kdrDirWalk412.DirWalk"},
};
struct StandInLibrary {
  const wchar_t* file;
  // The number of the type library resource inside the file. InterfacesOf adds it to the path when
  // it is not 1, because a bare file name loads the first library.
  int resource;
  const GUID* id;
};
// TXQCmCtl.ocx has two rows because it carries two type libraries, each registered under its own
// id.
const StandInLibrary kStandInLibraries[] = {
    {kHostPlatformDll, 1, &LIBID_HostPlatform},
    {kCommandOcx, 1, &LIBID_TXQComndLib},
    {kCommandOcx, 2, &LIBID_zuCommandDriver},
    {kWalkerOcx, 1, &LIBID_kdrDirWalk412},
};

// The opened key is a temporary that is closed at the end of the statement. An open that yields no
// handle counts as absent, whatever made it fail.
bool ClassesKeyExists(const std::wstring& path) {
  return winsupport::OpenKey(HKEY_CLASSES_ROOT, path).get() != nullptr;
}

// The interfaces and dispinterfaces a library describes: registering it
// writes HKCR\Interface keys for them.
std::vector<IID> InterfacesOf(const StandInLibrary& library) {
  // For the driver library the path ends in "TXQCmCtl.ocx\2"; LoadTypeLibEx takes the trailing
  // number as the resource to load from that file.
  std::wstring path = BuildFile(library.file);
  if (library.resource != 1) path += L"\\" + std::to_wstring(library.resource);
  ComPtr<ITypeLib> lib;
  // REGKIND_NONE loads the library without registering it. With a registering kind, looking for
  // leftover keys would itself write the keys being looked for.
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()));
  std::vector<IID> out;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind{};
    lib->GetTypeInfoType(i, &kind);
    // Coclasses, enumerations, records and aliases get no Interface key. Both kinds are needed, as
    // a type library reports a dual interface as TKIND_DISPATCH and a plain one as
    // TKIND_INTERFACE.
    if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) continue;
    ComPtr<ITypeInfo> info;
    ThrowIfFailed(lib->GetTypeInfo(i, info.put()));
    TYPEATTR* attributes = nullptr;
    ThrowIfFailed(info->GetTypeAttr(&attributes));
    // The TYPEATTR has to go back to the type info that gave it. Being declared after info, held
    // is destroyed first, while info is still alive; the guid is copied out before that.
    const kdr::win32::UniqueTypeAttr held(attributes, info.Get());
    out.push_back(attributes->guid);
  }
  return out;
}

// Every key the stand-ins write that is still there.
std::vector<std::wstring> StandInKeysPresent() {
  // First the candidates are gathered from both tables, then those that exist are kept. Callers
  // compare the result with an empty vector, so a failed check prints the names of the surviving
  // keys.
  std::vector<std::wstring> keys;
  for (const auto& c : kStandInClasses) {
    keys.push_back(L"CLSID\\" + GuidText(*c.clsid));
    keys.push_back(c.progId);
  }
  for (const auto& library : kStandInLibraries) {
    keys.push_back(L"TypeLib\\" + GuidText(*library.id));
    for (const IID& iid : InterfacesOf(library)) keys.push_back(L"Interface\\" + GuidText(iid));
  }
  std::vector<std::wstring> present;
  for (const auto& key : keys) {
    if (ClassesKeyExists(key)) present.push_back(key);
  }
  return present;
}

// ---- Loading and registering them ---------------------------------------------------------

// A stand-in's DLL, loaded for the scope, with its exports.
class ServerDll {
 public:
  // A failed load leaves the module null and raises nothing here. Loaded tells, and each export
  // call then answers E_HANDLE.
  explicit ServerDll(const std::wstring& path) : m_Module(::LoadLibraryW(path.c_str())) {}

  bool Loaded() const { return m_Module.get() != nullptr; }
  HRESULT Register() const { return Call("DllRegisterServer"); }
  HRESULT Unregister() const { return Call("DllUnregisterServer"); }
  HRESULT CanUnloadNow() const { return Call("DllCanUnloadNow"); }

 private:
  // The three outcomes stay apart: E_HANDLE when the DLL was not loaded, E_NOTIMPL when it lacks
  // the export, otherwise the export's own result. The exports called this way take no arguments
  // and return an HRESULT, which is what Entry assumes.
  HRESULT Call(const char* name) const {
    if (!m_Module) return E_HANDLE;
    using Entry = HRESULT(__stdcall*)();
    const FARPROC proc = ::GetProcAddress(m_Module.get(), name);
    if (proc == nullptr) return E_NOTIMPL;
    // Going through void* keeps compilers from warning about a cast between unrelated function
    // types.
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(proc))();
  }
  // This handle keeps the DLL mapped for as long as the object lives, even if COM drops its own
  // reference, so the exports can still be called when it is time to unregister.
  kdr::win32::UniqueLibrary m_Module;
};

// The three stand-ins registered through their exports for the scope, and
// unregistered after it.
class RegisteredStandIns {
 public:
  // The members are initialised before the body runs, so all three files are loaded before the
  // first one registers. The checks are EXPECT because googletest's ASSERT macros return from the
  // function and cannot be used in a constructor.
  RegisteredStandIns()
      : hostPlatform(BuildFile(kHostPlatformDll)), command(BuildFile(kCommandOcx)), walker(BuildFile(kWalkerOcx)) {
    for (const ServerDll* dll : {&hostPlatform, &command, &walker}) {
      EXPECT_TRUE(dll->Loaded()) << "a stand-in is missing in " << ToUtf8(BuildFolder());
      EXPECT_EQ(dll->Register(), S_OK);
    }
  }
  // The body runs before the members are destroyed, so the DLLs are still loaded for
  // DllUnregisterServer. The registry is looked at after all three have unregistered, since the
  // check covers the keys of all of them together.
  ~RegisteredStandIns() {
    for (const ServerDll* dll : {&hostPlatform, &command, &walker}) EXPECT_EQ(dll->Unregister(), S_OK);
    EXPECT_EQ(StandInKeysPresent(), std::vector<std::wstring>{}) << "unregistering leaves nothing behind";
  }
  // A copy would unregister the same servers a second time when it is destroyed.
  RegisteredStandIns(const RegisteredStandIns&) = delete;
  RegisteredStandIns& operator=(const RegisteredStandIns&) = delete;

  ServerDll hostPlatform;
  ServerDll command;
  ServerDll walker;
};

// The class id comes from the registry by way of the programmatic id, so this also tests that part
// of the registration, which CreateByClassId skips. In both helpers iid must name T or an
// interface derived from it: the pointer is stored untyped and nothing compares the two.
template <class T>
ComPtr<T> CreateByProgId(const wchar_t* progId, REFIID iid) {
  CLSID clsid{};
  ThrowIfFailed(::CLSIDFromProgID(progId, &clsid));
  ComPtr<T> object;
  ThrowIfFailed(
      ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.put_void()));
  return object;
}

template <class T>
ComPtr<T> CreateByClassId(REFCLSID clsid, REFIID iid) {
  ComPtr<T> object;
  ThrowIfFailed(
      ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.put_void()));
  return object;
}

// COM promises one pointer per object only for IID_IUnknown. Pointers to different interfaces of
// one object may differ, so tests that ask whether two pointers mean the same object compare what
// this returns.
ComPtr<IUnknown> Identity(IUnknown* object) {
  ComPtr<IUnknown> identity;
  ThrowIfFailed(object->QueryInterface(IID_IUnknown, identity.put_void()));
  return identity;
}

// A call through slot `slot` of the object's table (7 is the first operation
// after IDispatch's), whatever the generated header says.
template <class... Args>
HRESULT CallSlot(IUnknown* object, int slot, Args... args) {
  using Function = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
  // An interface pointer points at a word that holds the address of its function table. Slots 0 to
  // 2 belong to IUnknown and 3 to 6 to IDispatch.
  void** table = *reinterpret_cast<void***>(object);
  // Args is deduced from the call, so the arguments must already have the exact types of the
  // operation's parameters, such as a LONG* for a long passed by reference. No header checks or
  // converts them here.
  return reinterpret_cast<Function>(table[slot])(object, args...);
}

// ---- Late-bound calls, as a host or the component makes them -----------------------------

struct InvokeResult {
  // The description and scode below keep their initial values unless hr is DISP_E_EXCEPTION.
  HRESULT hr = S_OK;
  std::wstring description;  // of an exception
  HRESULT scode = S_OK;
};

// Arguments are given in the order of the member's declaration. The vector copies only the VARIANT
// structures and nothing here clears them, so whatever strings, objects or variables they refer to
// must stay alive until the call returns.
InvokeResult Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> arguments,
                    VARIANT* result = nullptr) {
  // DISPPARAMS wants the last argument first: mode, pattern and folder of a Walk go in as folder,
  // pattern, mode.
  std::reverse(arguments.begin(), arguments.end());
  DISPID named = DISPID_PROPERTYPUT;
  // A property put has to mark the new value as the named argument DISPID_PROPERTYPUT. For other
  // calls the named array stays null with a count of 0.
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), put ? &named : nullptr,
                    static_cast<UINT>(arguments.size()), put ? 1u : 0u};
  ExcepInfo exception;
  UINT argError = 0;
  InvokeResult out;
  out.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception.put(), &argError);
  if (out.hr == DISP_E_EXCEPTION) {
    const EXCEPINFO& filled = exception.Filled();
    // A null BSTR stands for an empty string, and building a std::wstring from a null pointer
    // would be undefined.
    out.description = filled.bstrDescription ? filled.bstrDescription : L"";
    out.scode = filled.scode;
  }
  return out;
}

// An argument of no value (VT_EMPTY).
VARIANT Empty() {
  VARIANT v;
  ::VariantInit(&v);
  return v;
}

DISPID IdOfName(IDispatch* object, const wchar_t* name) {
  // When the lookup fails the test goes on after recording it, and returns an id that stands for
  // no known member.
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames declares its names as non-const pointers, hence the cast.
  auto* text = const_cast<LPOLESTR>(name);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id), S_OK) << ToUtf8(name);
  return id;
}

// ---- Files and folders made by the tests ---------------------------------------------------

// A fresh folder under the user's temporary folder, removed with all in it.
class TempFolder : public winsupport::TempFolder {
 public:
  TempFolder() : winsupport::TempFolder(L"kdr-standins") {}
};

// One sink advised on an object's connection point for the scope.
using Advised = kdr::win32::EventConnection;

class StandInTest : public ::testing::Test {
 protected:
  ComApartment apartment;
  RegisteredStandIns standIns;
};

// ---------------------------------------------------------------------------------------
// Registration

class StandInRegistration : public ::testing::Test {
 protected:
  struct ToolRun {
    DWORD exitCode = 0;
    std::vector<std::string> lines;
  };

  // kdrregister with arguments, its output through a file (Wine's programs
  // hold pipes open).
  ToolRun RunTool(const std::wstring& arguments) {
    // Every run reuses this path and CREATE_ALWAYS empties it, so the lines returned belong to the
    // latest run alone.
    const std::wstring output = temp / L"kdrregister.out";
    // The TRUE makes the file handle inheritable. Together with the TRUE given to CreateProcessW
    // it lets the tool write to the file; either one alone would not do.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    kdr::win32::UniqueKernelHandle file(::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Output and errors share one handle and so one file position. The lines land in the order
    // written, and neither stream overwrites the other.
    startup.hStdOutput = file.get();
    startup.hStdError = file.get();
    startup.hStdInput = nullptr;
    const std::wstring tool = BuildFile(L"kdrregister.exe");
    // CreateProcessW may write into the command line, so this is a modifiable string. The quotes
    // keep a build folder with spaces in its name from being split into several arguments.
    std::wstring commandLine = L"\"" + tool + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    ToolRun run;
    // The working directory is the build folder, where the DLLs that the tests name without a path
    // are found.
    const BOOL started = ::CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          BuildFolder().c_str(), &startup, &process);
    file.reset();  // the tool holds its own
    EXPECT_TRUE(started) << "cannot start " << ToUtf8(tool);
    // Without a process the result has exit code 0 and no lines. The failure is already recorded
    // above, so the 0 cannot pass for a good run.
    if (!started) return run;
    const kdr::win32::UniqueKernelHandle toolThread(process.hThread);
    const kdr::win32::UniqueKernelHandle toolProcess(process.hProcess);
    // A tool still running after a minute fails here, and the exit code read next would then be
    // STILL_ACTIVE, 259.
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    // Carriage returns and blank lines are dropped, so "a\r\n\r\nb\r\n" yields the two lines "a"
    // and "b".
    for (auto& line : Split(ReadBytes(output), "\n")) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) run.lines.push_back(line);
    }
    return run;
  }

  ComApartment apartment;
  TempFolder temp;
};

TEST_F(StandInRegistration, ToolRegistersEveryStandInCreatableByIdAndUnregistersWithoutATrace) {
  // This stops the test outright, because a key left from before would make the creation checks
  // and the final check meaningless.
  ASSERT_EQ(StandInKeysPresent(), std::vector<std::wstring>{}) << "left over from an earlier run";

  const auto registered = RunTool(L"register HostPlatform.dll TXQCmCtl.ocx kdrDirWalk412.ocx");
  EXPECT_EQ(registered.exitCode, 0u);
  EXPECT_EQ(registered.lines, (std::vector<std::string>{"registered HostPlatform.dll (DllRegisterServer)",
                                                        "registered TXQCmCtl.ocx (DllRegisterServer)",
                                                        "registered kdrDirWalk412.ocx (DllRegisterServer)"}));

  for (const auto& c : kStandInClasses) {
    SCOPED_TRACE(ToUtf8(c.progId));
    CLSID fromProgId{};
    ASSERT_EQ(::CLSIDFromProgID(c.progId, &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, *c.clsid);
    ComPtr<IDispatch> byProgId, byClassId;
    EXPECT_EQ(::CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 byProgId.put_void()),
              S_OK);
    // Creation by the table's class id is tried as well, so a wrong id behind the programmatic id
    // cannot hide a class that is not registered under its own.
    EXPECT_EQ(::CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 byClassId.put_void()),
              S_OK);
    EXPECT_TRUE(byProgId && byClassId);
  }
  for (const auto& library : kStandInLibraries) {
    SCOPED_TRACE(ToUtf8(GuidText(*library.id)));
    ComPtr<ITypeLib> registeredLibrary;
    // Version 1.0 in the neutral locale is asked for, and the library is found through the path
    // stored in the registry.
    EXPECT_EQ(::LoadRegTypeLib(*library.id, 1, 0, 0, registeredLibrary.put()), S_OK);
    TLIBATTR* attributes = nullptr;
    if (registeredLibrary && SUCCEEDED(registeredLibrary->GetLibAttr(&attributes))) {
      const kdr::win32::UniqueLibAttr held(attributes, registeredLibrary.Get());
      // This matters for TXQCmCtl.ocx: if the path registered for its second library lacked the
      // "\2", the file would load but give the first library's id.
      EXPECT_EQ(attributes->guid, *library.id) << "the registered path names another library of the file";
    }
  }
  ::CoFreeUnusedLibraries();

  const auto unregistered = RunTool(L"unregister HostPlatform.dll TXQCmCtl.ocx kdrDirWalk412.ocx");
  EXPECT_EQ(unregistered.exitCode, 0u);
  EXPECT_EQ(unregistered.lines.size(), 3u);
  EXPECT_EQ(StandInKeysPresent(), std::vector<std::wstring>{});
}

TEST_F(StandInRegistration, ToolCallsTheComponentsOwnEntryPointsWhenExported) {
  const std::wstring classKey = L"CLSID\\{C498BA31-358A-431F-B5E7-B62C25724B50}";
  // Its absence is asserted first, so that finding the key after the run can only be the tool's
  // doing.
  ASSERT_FALSE(ClassesKeyExists(classKey));
  const auto registered = RunTool(L"register kdrFileNew412.dll");
  EXPECT_EQ(registered.exitCode, 0u);
  EXPECT_EQ(registered.lines, std::vector<std::string>{"registered kdrFileNew412.dll (QORRegisterServer)"});
  EXPECT_TRUE(ClassesKeyExists(classKey));
  const auto unregistered = RunTool(L"unregister kdrFileNew412.dll");
  EXPECT_EQ(unregistered.lines, std::vector<std::string>{"unregistered kdrFileNew412.dll (QORUnregisterServer)"});
  EXPECT_FALSE(ClassesKeyExists(classKey));
}

TEST_F(StandInRegistration, ToolAnswersHelpWithItsUsageAndTheWidthItRegisters) {
  const auto run = RunTool(L"--help");
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines[0], "usage: kdrregister register|unregister <dll>...");
  // The width is taken from the test's own pointer size, so the test and the tool have to be built
  // for the same one. 32-bit and 64-bit programs see different CLSID keys in the registry.
  const std::string width = sizeof(void*) == 8 ? "64-bit registry view" : "32-bit registry view";
  bool saysWidth = false;
  for (const auto& line : run.lines) saysWidth = saysWidth || line.find(width) != std::string::npos;
  EXPECT_TRUE(saysWidth) << "no line names the " << width;
}

struct ToolFailureCase {
  const char* name;
  const wchar_t* arguments;
  // In the cases below 1 means that at least one DLL failed, and 2 that the arguments were not
  // usable, in which case the one line expected is the usage.
  DWORD exitCode;
  std::vector<std::string> linePrefixes;  // one per DLL, in order
};

class StandInRegistrationFailure : public StandInRegistration, public ::testing::WithParamInterface<ToolFailureCase> {};

TEST_P(StandInRegistrationFailure, EveryDllGetsItsLineAndAnyFailureMakesTheExitNonZero) {
  const auto& c = GetParam();
  const auto run = RunTool(c.arguments);
  EXPECT_EQ(run.exitCode, c.exitCode);
  ASSERT_EQ(run.lines.size(), c.linePrefixes.size());
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // without scanning the line. The cases can thus leave out the variable end of a line.
    EXPECT_EQ(run.lines[i].rfind(c.linePrefixes[i], 0), 0u) << run.lines[i];
  }
  // The case with one bad name among good ones leaves the walker registered. The clean-up runs for
  // every case and its own result is not looked at; the registry check after it decides.
  RunTool(L"unregister kdrDirWalk412.ocx");
  EXPECT_EQ(StandInKeysPresent(), std::vector<std::wstring>{});
}

// The generator at the end turns each case's name into part of the test's name, so the names must
// be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    StandIn, StandInRegistrationFailure,
    ::testing::Values(
        ToolFailureCase{"MissingFile", L"register NoSuch.dll", 1, {"failed to register NoSuch.dll: cannot load it"}},
        ToolFailureCase{"NoEntryPoints",
                        L"register kdrFileNew_ENU.dll",
                        1,
                        {"failed to register kdrFileNew_ENU.dll: it exports neither QORRegisterServer nor "
                         "DllRegisterServer"}},
        ToolFailureCase{"OneBadAmongGood",
                        L"register kdrDirWalk412.ocx NoSuch.dll",
                        1,
                        {"registered kdrDirWalk412.ocx", "failed to register NoSuch.dll"}},
        ToolFailureCase{"NoDll", L"register", 2, {"usage: kdrregister register|unregister <dll>..."}},
        ToolFailureCase{"UnknownVerb", L"install kdrDirWalk412.ocx", 2, {"usage:"}}),
    [](const ::testing::TestParamInfo<ToolFailureCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// The contract's member ids and operation positions

struct MemberIdCase {
  const char* name;
  const CLSID* clsid;
  // Ids belong to an interface, not to the object: "Finished" is 3 when asked through _zuCommand
  // and 5 through IzuCommandDriver, although one control offers both.
  const IID* iid;  // the dual interface whose IDispatch is asked
  const wchar_t* member;
  DISPID id;
};

class StandInMemberIds : public StandInTest, public ::testing::WithParamInterface<MemberIdCase> {};

TEST_P(StandInMemberIds, IDispatchOfTheObjectAnswersTheContractsId) {
  const auto& c = GetParam();
  // The pointer asked for is the dual interface itself, held as the IDispatch it derives from, so
  // the answer comes from that interface's own names.
  const auto object = CreateByClassId<IDispatch>(*c.clsid, *c.iid);
  EXPECT_EQ(IdOfName(object.Get(), c.member), c.id);
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, StandInMemberIds,
    ::testing::Values(MemberIdCase{"Command", &CLSID_zuCommand, &IID__zuCommand, L"Command", 1},
                      MemberIdCase{"Finished", &CLSID_zuCommand, &IID__zuCommand, L"Finished", 3},
                      MemberIdCase{"DriverFinished", &CLSID_zuCommand, &IID_IzuCommandDriver, L"Finished", 5},
                      MemberIdCase{"RaiseActivate", &CLSID_zuCommand, &IID_IzuCommandDriver, L"RaiseActivate", 2},
                      MemberIdCase{"Recursive", &CLSID_DirWalk, &IID__DirWalk, L"Recursive", 0x68030000},
                      MemberIdCase{"WalkLimit", &CLSID_DirWalk, &IID__DirWalk, L"WalkLimit", 0x68030001},
                      MemberIdCase{"Walk", &CLSID_DirWalk, &IID__DirWalk, L"Walk", 0x60030004}),
    [](const ::testing::TestParamInfo<MemberIdCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// ErrorReporter

constexpr wchar_t kSettingsKey[] = L"Software\\Vorlane\\HostPlatform";

// HKCU\Software\Vorlane\HostPlatform "ErrorLog" set (or removed) for the
// scope; what was there is put back.
class ScopedErrorLogSetting : public winsupport::ScopedRegistryValue {
 public:
  // A null value stands for the setting being absent. Scopes may nest: the inner one puts back
  // what the outer one had set.
  explicit ScopedErrorLogSetting(const std::wstring* value)
      : ScopedRegistryValue(HKEY_CURRENT_USER, kSettingsKey, L"ErrorLog", value) {}
};

// The nine arguments of one report, and what the call gave back.
struct ReportArguments {
  // The defaults make a complete report, so a test changes just the fields it is about.
  std::wstring source = L"HostApp";
  std::wstring description = L"Bad template";
  std::wstring helpFile = L"C:\\Host\\host.chm";
  LONG helpContext = 74;
  LONG number = 1001;
  std::wstring location = L"kdrFileNew.FFileNew cmdOK_Click";
  LONG style = 48;
  LONG reserved = 0;
  VARIANT_BOOL modal = VARIANT_FALSE;
};

struct ReportOutcome {
  // Both fields start at values that a good call does not give, so a call that left the result
  // unwritten could not pass for S_OK and 0.
  HRESULT hr = E_FAIL;
  LONG result = -1;
};

// ReportError as the component calls it: the fifth own operation (slot 11).
ReportOutcome ReportThroughSlot(IUnknown* reporter, const ReportArguments& a) {
  // Source and description go by value and the other seven by pointer, as by-reference parameters
  // need. The report is const, so the pointers lead to local copies that last until the call has
  // returned.
  Bstr source(a.source), description(a.description);
  Bstr helpFile(a.helpFile), location(a.location);
  BSTR helpFileRef = helpFile.get();
  BSTR locationRef = location.get();
  LONG helpContext = a.helpContext, number = a.number, style = a.style, reserved = a.reserved;
  VARIANT_BOOL modal = a.modal;
  ReportOutcome out;
  out.hr = CallSlot(reporter, 11, source.get(), description.get(), &helpFileRef, &helpContext, &number, &locationRef,
                    &style, &reserved, &modal, &out.result);
  return out;
}

class StandInErrorReporter : public StandInTest {
 protected:
  std::wstring LogFile(IErrorReporter* reporter) {
    Bstr value;
    EXPECT_EQ(reporter->get_LogFile(value.put()), S_OK);
    return value.str();
  }
  std::vector<std::string> LogLines(const std::wstring& file) {
    // Each line ends in CR LF, so splitting leaves an empty piece at the end: "a\r\nb\r\n" gives
    // "a", "b" and "". That last piece is dropped, while an empty line in the middle would still
    // be counted.
    std::vector<std::string> lines = Split(ReadBytes(file), "\r\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  // The order of these members matters. The log path is built from the folder and the setting from
  // the path; on the way out the user's setting is restored before the folder is removed.
  TempFolder temp;
  const std::wstring log = temp / L"logs\\errors.log";  // its folder does not exist yet
  ScopedErrorLogSetting setting{&log};
};

TEST_F(StandInErrorReporter, LogFileIsTheUsersSettingAndWithoutItTheOneInTemp) {
  EXPECT_EQ(LogFile(CreateByProgId<IErrorReporter>(L"HostPlatform.ErrorReporter", IID_IErrorReporter).Get()), log);
  {
    ScopedErrorLogSetting none{nullptr};
    std::wstring tempFolder(MAX_PATH, L'\0');
    // On success the call returns the length without the NUL, which trims the buffer to the text.
    // A missing variable gives 0 and so an empty string, which the assertion below catches.
    tempFolder.resize(::GetEnvironmentVariableW(L"TEMP", tempFolder.data(), MAX_PATH));
    while (!tempFolder.empty() && tempFolder.back() == L'\\') tempFolder.pop_back();
    ASSERT_FALSE(tempFolder.empty());
    EXPECT_EQ(LogFile(CreateByClassId<IErrorReporter>(CLSID_ErrorReporter, IID_IErrorReporter).Get()),
              tempFolder + L"\\HostPlatform-errors.log");
  }
}

TEST_F(StandInErrorReporter, EachReportThroughTheFifthOperationAppendsOneUtf8LineOfItsValues) {
  const auto reporter = CreateByProgId<IErrorReporter>(L"HostPlatform.ErrorReporter", IID_IErrorReporter);
  ReportArguments first;
  ReportArguments second;
  second.source = L"";
  // Tabs separate the fields and CR LF the lines of the log, so these characters would break the
  // record. Each is expected as one space: the tab becomes one, CR and LF become two.
  second.description = L"テンプレート\t\"図面\"\r\nline two";  // a tab and a line break stay inside the line
  second.helpFile = L"";
  second.helpContext = 0;
  // This is 0x80004005 read as a signed number, and the log has to show it signed.
  second.number = -2147467259;
  second.location = L"kdrFileNew.CFileNew Command_Initialize()--Failed to Load kdrFileNew_<>.dll Resource Lib";
  second.reserved = 7;
  second.modal = VARIANT_TRUE;

  const auto r1 = ReportThroughSlot(reporter.Get(), first);
  const auto r2 = ReportThroughSlot(reporter.Get(), second);
  EXPECT_EQ(r1.hr, S_OK);
  EXPECT_EQ(r1.result, 0);
  EXPECT_EQ(r2.hr, S_OK);
  EXPECT_EQ(r2.result, 0);

  const auto lines = LogLines(log);
  ASSERT_EQ(lines.size(), 2u);
  const auto f1 = Split(lines[0], "\t");
  ASSERT_EQ(f1.size(), 10u) << lines[0];
  // Ten characters of date, a space and twelve of time make 23.
  EXPECT_EQ(f1[0].size(), 23u) << "time as YYYY-MM-DD HH:MM:SS.mmm: " << f1[0];
  // The log's order is not that of the parameters: location and number come first, then source,
  // description, help file, help context, style, reserved and modal.
  EXPECT_EQ(std::vector<std::string>(f1.begin() + 1, f1.end()),
            (std::vector<std::string>{"kdrFileNew.FFileNew cmdOK_Click", "1001", "HostApp", "Bad template",
                                      "C:\\Host\\host.chm", "74", "48", "0", "False"}));
  const auto f2 = Split(lines[1], "\t");
  ASSERT_EQ(f2.size(), 10u) << lines[1];
  EXPECT_EQ(std::vector<std::string>(f2.begin() + 1, f2.end()),
            (std::vector<std::string>{ToUtf8(second.location), "-2147467259", "",
                                      ToUtf8(L"テンプレート \"図面\"  line two"), "", "0", "48", "7", "True"}));
}

TEST_F(StandInErrorReporter, ReportErrorByNameThroughIDispatchIsLoggedToo) {
  const auto reporter = CreateByProgId<IDispatch>(L"HostPlatform.ErrorReporter", IID_IDispatch);
  Bstr source(L"S"), description(L"D"), helpFile(L"H"), location(L"L");
  BSTR helpFileRef = helpFile.get(), locationRef = location.get();
  LONG context = 1, number = 2, style = 3, reserved = 4;
  VARIANT_BOOL modal = VARIANT_FALSE;
  // Each by-reference argument points straight at one of the locals above, so those have to
  // outlive the Invoke call. The type combined with VT_BYREF is widened to int by the operator,
  // hence the cast back.
  auto byRef = [](VARTYPE vt, void* p) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    v.byref = p;
    return v;
  };
  Variant result;
  const auto call = Invoke(reporter.Get(), IdOfName(reporter.Get(), L"ReportError"), DISPATCH_METHOD,
                           {TextVariant(source.get()), TextVariant(description.get()), byRef(VT_BSTR, &helpFileRef),
                            byRef(VT_I4, &context), byRef(VT_I4, &number), byRef(VT_BSTR, &locationRef),
                            byRef(VT_I4, &style), byRef(VT_I4, &reserved), byRef(VT_BOOL, &modal)},
                           result.get());
  EXPECT_EQ(call.hr, S_OK);
  EXPECT_EQ((*result).vt, VT_I4);
  EXPECT_EQ((*result).lVal, 0);
  const auto lines = LogLines(log);
  ASSERT_EQ(lines.size(), 1u);
  // The first 24 characters are the 23 of the time and the tab after it; the rest is the same for
  // every run.
  EXPECT_EQ(lines[0].substr(24), "L\t2\tS\tD\tH\t1\t3\t4\tFalse");
}

TEST_F(StandInErrorReporter, LogThatCannotBeWrittenFailsTheCallWithoutLosingTheResult) {
  const auto reporter = CreateByProgId<IErrorReporter>(L"HostPlatform.ErrorReporter", IID_IErrorReporter);
  // A path that goes through a plain file cannot be created, whatever rights the user running the
  // test has.
  const std::wstring blocker = temp.File(L"blocker.txt");  // a file where a folder would have to be
  Bstr unwritable(blocker + L"\\errors.log");
  ASSERT_EQ(reporter->put_LogFile(unwritable.get()), S_OK);
  const auto outcome = ReportThroughSlot(reporter.Get(), ReportArguments{});
  EXPECT_TRUE(FAILED(outcome.hr));
  // The result starts at -1, so 0 shows that the reporter filled it in although the call failed.
  EXPECT_EQ(outcome.result, 0);

  Bstr off(L"");  // no log at all: nothing to fail
  ASSERT_EQ(reporter->put_LogFile(off.get()), S_OK);
  EXPECT_EQ(ReportThroughSlot(reporter.Get(), ReportArguments{}).hr, S_OK);
  // The path put on the reporter took the place of the user's setting, so the file named by that
  // setting must not have appeared at any point.
  EXPECT_FALSE(FileExists(log));
}

// The texts of a message box of this process with the caption, once it
// shows; then it is closed with OK.
class MessageBoxCloser {
 public:
  // The thread starts watching at once. The object must be made before the call that shows the
  // box, since that call does not return until the box has been closed.
  explicit MessageBoxCloser(std::wstring caption) : m_Caption(std::move(caption)), m_Worker([this] { Run(); }) {}
  ~MessageBoxCloser() {
    // The flag ends the search at its next turn, at most about 50 milliseconds later. The join is
    // required, as destroying a joinable std::thread ends the program.
    m_Stop = true;
    m_Worker.join();
  }
  MessageBoxCloser(const MessageBoxCloser&) = delete;
  MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

  std::wstring Texts() {
    // Call this after the call that shows the box has returned: it stops the search, so a box that
    // had not shown by then would be missed. After the join the worker is finished and m_Texts can
    // be read without a lock.
    m_Stop = true;
    m_Worker.join();
    // An empty thread takes the place of the joined one, so that the destructor still has a thread
    // it may join.
    m_Worker = std::thread([] {});
    return m_Texts;
  }

 private:
  void Run() {
    // The limit keeps the thread from searching for ever when no box appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_Stop && std::chrono::steady_clock::now() < deadline) {
      // "#32770" is the window class of Windows dialogs, message boxes among them.
      const HWND box = ::FindWindowW(L"#32770", m_Caption.c_str());
      DWORD process = 0;
      // Another process may show a box with the same caption; it is neither read nor closed.
      if (box != nullptr && ::GetWindowThreadProcessId(box, &process) && process == ::GetCurrentProcessId()) {
        ::EnumChildWindows(box, &CollectText, reinterpret_cast<LPARAM>(this));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        // The texts were gathered before OK was posted, because the child windows go away with the
        // box. One box per object is handled.
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  static BOOL CALLBACK CollectText(HWND child, LPARAM self) {
    wchar_t text[512] = {};
    ::GetWindowTextW(child, text, 512);
    // The bar keeps the texts of neighbouring controls apart, so a search cannot match across two
    // of them.
    reinterpret_cast<MessageBoxCloser*>(self)->m_Texts += std::wstring(text) + L"|";
    return TRUE;
  }

  std::wstring m_Caption;
  std::wstring m_Texts;
  std::atomic<bool> m_Stop{false};
  // This is the last member because its thread uses the others as soon as it starts, and members
  // are initialised in the order of declaration.
  std::thread m_Worker;
};

TEST_F(StandInErrorReporter, InteractiveShowsTheReportInAMessageBoxAndStillLogsIt) {
  const auto reporter = CreateByProgId<IErrorReporter>(L"HostPlatform.ErrorReporter", IID_IErrorReporter);
  // It starts as true, so reading false proves that the reporter wrote the value.
  VARIANT_BOOL interactive = VARIANT_TRUE;
  ASSERT_EQ(reporter->get_Interactive(&interactive), S_OK);
  EXPECT_EQ(interactive, VARIANT_FALSE) << "not interactive unless asked";
  ASSERT_EQ(reporter->put_Interactive(VARIANT_TRUE), S_OK);

  ReportArguments report;
  report.source = L"StandInBoxTest";
  report.description = L"The template is missing";
  // The caption looked for is the report's source, one that no other test in the suite uses.
  MessageBoxCloser closer(report.source);
  const auto outcome = ReportThroughSlot(reporter.Get(), report);
  const std::wstring texts = closer.Texts();
  EXPECT_EQ(outcome.hr, S_OK);
  EXPECT_NE(texts.find(L"The template is missing"), std::wstring::npos) << ToUtf8(texts);
  EXPECT_NE(texts.find(L"kdrFileNew.FFileNew cmdOK_Click"), std::wstring::npos) << ToUtf8(texts);
  EXPECT_EQ(LogLines(log).size(), 1u);
}

// ---------------------------------------------------------------------------------------
// ResourceLibraryLocator

// The code the locator's rule gives the user's language.
std::wstring UserLanguageCode() {
  // The sublanguage is dropped first: Austrian German, 0x0C07, and German of Germany, 0x0407, both
  // reduce to LANG_GERMAN and give DEU. Any language without a library of its own gives ENU.
  switch (PRIMARYLANGID(LANGIDFROMLCID(::GetUserDefaultLCID()))) {
    case LANG_GERMAN:
      return L"DEU";
    case LANG_JAPANESE:
      return L"JPN";
    default:
      return L"ENU";
  }
}

struct LocatorCase {
  const char* name;
  std::vector<std::wstring> libraries;  // codes of the libraries in the folder; "*" is the user's own
  bool expectUsersOwn;                  // else English
};

class StandInLocator : public StandInTest, public ::testing::WithParamInterface<LocatorCase> {
 protected:
  std::wstring FileNameFor(const std::wstring& folder, const std::wstring& baseName = L"kdrFileNew_") {
    const auto locator =
        CreateByProgId<IResourceLibraryLocator>(L"HostPlatform.ResourceLibraryLocator", IID_IResourceLibraryLocator);
    // In the component's order, through the table: LibraryFolder put
    // (slot 11), BaseName put (slot 8), LibraryFileName get (slot 9).
    Bstr folderText(folder), baseText(baseName), name;
    EXPECT_EQ(CallSlot(locator.Get(), 11, folderText.get()), S_OK);
    EXPECT_EQ(CallSlot(locator.Get(), 8, baseText.get()), S_OK);
    EXPECT_EQ(CallSlot(locator.Get(), 9, name.put()), S_OK);
    return name.str();
  }

  TempFolder temp;
};

// Runs of this test with LC_ALL set (see tests/win32/CMakeLists.txt) say
// which code they expect, so that they cannot silently test English.
TEST_P(StandInLocator, NamesTheUsersLanguageLibraryOrFallsBackToEnglish) {
  // An empty variable counts as unset, so the check applies only when a code is really given.
  if (const char* expected = std::getenv("KDR_STANDIN_LANGUAGE"); expected != nullptr && *expected != '\0') {
    ASSERT_EQ(ToUtf8(UserLanguageCode()), expected) << "the user locale is " << ::GetUserDefaultLCID();
  }
  const auto& c = GetParam();
  const std::wstring own = UserLanguageCode();
  for (const auto& code : c.libraries) {
    const std::wstring name = L"kdrFileNew_" + (code == L"*" ? own : code) + L".dll";
    // Real libraries are copied from the build folder, so that the one named can also be loaded
    // below. For an English user "*" and ENU mean the same file.
    ASSERT_TRUE(::CopyFileW(BuildFile(name.c_str()).c_str(), (temp / name).c_str(), FALSE)) << ToUtf8(name);
  }
  const std::wstring expected = temp / (L"kdrFileNew_" + (c.expectUsersOwn ? own : std::wstring(L"ENU")) + L".dll");
  const std::wstring named = FileNameFor(temp.path());
  EXPECT_EQ(named, expected);
  // In the case without libraries the locator still names the English file although it does not
  // exist, so there is nothing to load.
  if (FileExists(named)) {
    // What the component does with it.
    const kdr::win32::UniqueLibrary library(::LoadLibraryExW(named.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_NE(library.get(), nullptr);
    wchar_t text[64] = {};
    // The text differs by language, so the test asks only that the string is there.
    EXPECT_GT(::LoadStringW(library.get(), 1004, text, 64), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(StandIn, StandInLocator,
                         ::testing::Values(LocatorCase{"AllThree", {L"ENU", L"DEU", L"JPN"}, true},
                                           LocatorCase{"OnlyTheUsersOwn", {L"*"}, true},
                                           LocatorCase{"OnlyEnglish", {L"ENU"}, false}, LocatorCase{"None", {}, false}),
                         [](const ::testing::TestParamInfo<LocatorCase>& param) {
                           return std::string(param.param.name);
                         });

using StandInLocatorProperties = StandInTest;

TEST_F(StandInLocatorProperties, KeepsWhatItIsGivenAndAddsNoSecondSeparator) {
  const auto locator =
      CreateByClassId<IResourceLibraryLocator>(CLSID_ResourceLibraryLocator, IID_IResourceLibraryLocator);
  // The folder already ends in a backslash, so the file name must follow it directly. A locator
  // that blindly added one would give "C:\\" with two.
  Bstr folder(L"C:\\"), base(L"kdrFileNew_"), readFolder, readBase, name;
  ASSERT_EQ(locator->put_LibraryFolder(folder.get()), S_OK);
  ASSERT_EQ(locator->put_BaseName(base.get()), S_OK);
  ASSERT_EQ(locator->get_LibraryFolder(readFolder.put()), S_OK);
  ASSERT_EQ(locator->get_BaseName(readBase.put()), S_OK);
  ASSERT_EQ(locator->get_LibraryFileName(name.put()), S_OK);
  EXPECT_EQ(readFolder.str(), L"C:\\");
  EXPECT_EQ(readBase.str(), L"kdrFileNew_");
  EXPECT_EQ(name.str(), L"C:\\kdrFileNew_ENU.dll");  // no such file there: English
}

// ---------------------------------------------------------------------------------------
// ApplicationProvider

class StandInProvider : public StandInTest {
 protected:
  // RegisterApplication (slot 7), RevokeApplication (8), CurrentApplication (32).
  static HRESULT RegisterThroughSlot(IUnknown* provider, IHostApplication* application) {
    return CallSlot(provider, 7, application);
  }
  // A null application comes back both when the call fails and when none is registered. A caller
  // that has to tell these apart passes hr.
  static ComPtr<IHostApplication> CurrentThroughSlot(IUnknown* provider, HRESULT* hr = nullptr) {
    ComPtr<IHostApplication> application;
    const HRESULT result = CallSlot(provider, 32, application.put());
    if (hr != nullptr) *hr = result;
    return application;
  }
};

TEST_F(StandInProvider, EveryCreationHandsOutTheOneObjectOfTheProcess) {
  const auto first =
      CreateByProgId<IApplicationProvider>(L"HostPlatform.ApplicationProvider", IID_IApplicationProvider);
  // This one was asked for as IUnknown, so it already is the object's identity and can be compared
  // as it stands.
  const auto second = CreateByClassId<IUnknown>(CLSID_ApplicationProvider, IID_IUnknown);
  const auto third = CreateByClassId<IDispatch>(CLSID_ApplicationProvider, IID_IDispatch);
  EXPECT_EQ(Identity(first.Get()).Get(), second.Get());
  EXPECT_EQ(Identity(third.Get()).Get(), second.Get());
}

TEST_F(StandInProvider, TheRegisteredApplicationIsCurrentForEveryCreationUntilRevoked) {
  const auto application = Make<HostApplicationDouble>();
  const auto provider =
      CreateByProgId<IApplicationProvider>(L"HostPlatform.ApplicationProvider", IID_IApplicationProvider);
  HRESULT hr = E_FAIL;
  EXPECT_FALSE(CurrentThroughSlot(provider.Get(), &hr)) << "none at first";
  // Having no application is an ordinary answer, a null pointer with S_OK and not an error. hr
  // started as E_FAIL, so the call must have set it.
  EXPECT_EQ(hr, S_OK);

  ASSERT_EQ(RegisterThroughSlot(provider.Get(), application.Get()), S_OK);
  const auto another = CreateByClassId<IApplicationProvider>(CLSID_ApplicationProvider, IID_IApplicationProvider);
  // The raw pointers can be compared because everything runs in one apartment, with no proxy in
  // between. The cast picks the interface that was registered.
  EXPECT_EQ(CurrentThroughSlot(another.Get()).Get(), static_cast<IHostApplication*>(application.Get()));

  EXPECT_EQ(CallSlot(another.Get(), 8), S_OK);  // RevokeApplication
  EXPECT_FALSE(CurrentThroughSlot(provider.Get(), &hr));
  EXPECT_EQ(hr, S_OK);
  // The pointers returned by the earlier calls were temporaries and are already released, so the
  // one count left is the test's own.
  EXPECT_EQ(application->References(), 1u) << "the provider keeps no count after the revocation";
  EXPECT_EQ(RegisterThroughSlot(provider.Get(), nullptr), E_POINTER);
}

TEST_F(StandInProvider, OperationsThreeToTwentyFiveAreNotImplemented) {
  const auto provider = CreateByClassId<IApplicationProvider>(CLSID_ApplicationProvider, IID_IApplicationProvider);
  // Operation n sits in slot n + 6, so slots 9 to 31 are operations 3 to 25. The calls pass no
  // arguments.
  for (int slot = 9; slot <= 31; ++slot) EXPECT_EQ(CallSlot(provider.Get(), slot), E_NOTIMPL) << "slot " << slot;
  // And late-bound, as a script would.
  const auto dispatch = CreateByClassId<IDispatch>(CLSID_ApplicationProvider, IID_IDispatch);
  const auto call = Invoke(dispatch.Get(), IdOfName(dispatch.Get(), L"Reserved17"), DISPATCH_METHOD, {});
  // IDispatch reports a member's failure as an exception, with the member's own code in scode.
  EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(call.scode, E_NOTIMPL);
}

TEST_F(StandInProvider, ARegistrationOutlivesEveryReleaseAndKeepsTheDllLoaded) {
  const auto application = Make<HostApplicationDouble>();
  {
    const auto provider = CreateByClassId<IApplicationProvider>(CLSID_ApplicationProvider, IID_IApplicationProvider);
    ASSERT_EQ(RegisterThroughSlot(provider.Get(), application.Get()), S_OK);
  }
  // The inner block has released the provider, so it is the registration by itself that makes the
  // DLL refuse to unload.
  EXPECT_EQ(standIns.hostPlatform.CanUnloadNow(), S_FALSE) << "unloading would lose the registration";
  {
    const auto provider = CreateByClassId<IApplicationProvider>(CLSID_ApplicationProvider, IID_IApplicationProvider);
    // A provider created after the earlier pointer was released still has the application, so the
    // registration does not depend on any caller's reference.
    EXPECT_EQ(CurrentThroughSlot(provider.Get()).Get(), static_cast<IHostApplication*>(application.Get()));
    EXPECT_EQ(provider->RevokeApplication(), S_OK);
  }
  // The block above matters here too: the DLL can agree to unload only once the provider and the
  // application it returned have been let go.
  EXPECT_EQ(standIns.hostPlatform.CanUnloadNow(), S_OK);
}

// ---------------------------------------------------------------------------------------
// The command control

// A host's command object that drives its control: it keeps the control it
// was last attached to (counted, as a host would) and records every attach.
ComPtr<HostCommandDouble> CommandSite() {
  auto command = Make<HostCommandDouble>();
  command->drivesControl = true;
  return command;
}

class StandInCommand : public StandInTest {
 protected:
  // The initialisers depend on the order in which the members are declared: the driver is queried
  // from the control, and the connection needs both control and sink. Destruction runs backwards,
  // so the sink is disconnected before it or the control goes.
  StandInCommand()
      : control(CreateByProgId<IDispatch>(L"TXQComndLib.zuCommand", IID_IDispatch)),
        driver(Driver(control.Get())),
        sink(std::make_unique<EventRecorder>(DIID___zuCommand)),
        advised(control.Get(), DIID___zuCommand, sink->Sink()) {}

  static ComPtr<IzuCommandDriver> Driver(IUnknown* object) {
    ComPtr<IzuCommandDriver> out;
    ThrowIfFailed(object->QueryInterface(IID_IzuCommandDriver, out.put_void()));
    return out;
  }
  std::vector<DISPID> EventIds() const {
    std::vector<DISPID> ids;
    for (const auto& e : sink->events) ids.push_back(e.id);
    return ids;
  }
  // Any letter other than I, A or D asks for Terminate, so a mistyped request does not fail by
  // itself.
  HRESULT Request(wchar_t which) {
    switch (which) {
      case L'I':
        return driver->RaiseInitialize();
      case L'A':
        return driver->RaiseActivate();
      case L'D':
        return driver->RaiseDeactivate();
      default:
        return driver->RaiseTerminate();
    }
  }

  ComPtr<IDispatch> control;  // _zuCommand's IDispatch, as the component holds it
  ComPtr<IzuCommandDriver> driver;
  std::unique_ptr<EventRecorder> sink;
  Advised advised;
};

struct EventOrderCase {
  const char* name;
  std::wstring requests;  // I, A, D, T: the driver's Raise calls in order
  std::vector<HRESULT> results;
  std::vector<DISPID> events;  // 1 Initialize, 2 Activate, 3 Deactivate, 4 Terminate
};

class StandInCommandOrder : public StandInCommand, public ::testing::WithParamInterface<EventOrderCase> {};

TEST_P(StandInCommandOrder, EventsKeepTheirOrderWhateverTheHostAsksFor) {
  const auto& c = GetParam();
  std::vector<HRESULT> results;
  // Events are delivered while the Raise call runs, so once it returns they are already in the
  // recorder.
  for (const wchar_t which : c.requests) results.push_back(Request(which));
  EXPECT_EQ(results, c.results);
  EXPECT_EQ(EventIds(), c.events);
}

// S_FALSE means there was nothing to do and no event is sent. In "ITAT" the first Terminate closes
// the round, so the Activate after it sends Initialize again before its own event: 1, 4, 1, 2, 4.
// In "IADAT" the second Activate is in the same round and sends just 2.
INSTANTIATE_TEST_SUITE_P(
    StandIn, StandInCommandOrder,
    ::testing::Values(EventOrderCase{"ActivateFirstRaisesInitializeBeforeIt", L"A", {S_OK}, {1, 2}},
                      EventOrderCase{"AWholeRound", L"IADAT", {S_OK, S_OK, S_OK, S_OK, S_OK}, {1, 2, 3, 2, 4}},
                      EventOrderCase{"InitializeOncePerRound", L"II", {S_OK, S_FALSE}, {1}},
                      EventOrderCase{"NothingToDeactivateOrTerminateBeforeInitialize", L"DT", {S_FALSE, S_FALSE}, {}},
                      EventOrderCase{"TerminateOncePerRound", L"ATT", {S_OK, S_OK, S_FALSE}, {1, 2, 4}},
                      EventOrderCase{
                          "ActivateAfterTerminateStartsANewRound", L"ITAT", {S_OK, S_OK, S_OK, S_OK}, {1, 4, 1, 2, 4}}),
    [](const ::testing::TestParamInfo<EventOrderCase>& param) { return std::string(param.param.name); });

TEST_F(StandInCommand, WhileActivateRunsOnlyDeactivateMayBeRaised) {
  std::vector<HRESULT> inside;
  std::wstring description;
  sink->onEvent = [&](const Event& e) {
    if (e.id == 2) {
      for (const wchar_t which : std::wstring(L"AIT")) inside.push_back(Request(which));
      ComPtr<IErrorInfo> info;
      // GetErrorInfo hands over the thread's current error object and clears it. It is read
      // straight after the refused requests, before the Deactivate request runs further COM calls.
      if (::GetErrorInfo(0, info.put()) == S_OK) {
        Bstr text;
        info->GetDescription(text.put());
        description = text.str();
      }
      inside.push_back(Request(L'D'));
    } else if (e.id == 3) {
      inside.push_back(Request(L'D'));  // not inside a Deactivate
    } else if (e.id == 1) {
      inside.push_back(Request(L'A'));  // not inside Initialize either
    }
  };
  EXPECT_EQ(driver->RaiseActivate(), S_OK);
  // In order: Activate refused inside Initialize; Activate, Initialize and Terminate refused
  // inside Activate; then Deactivate is allowed, but its own handler's request for another is
  // refused first. The outer call's S_OK is stored only when it returns, so it comes last.
  EXPECT_EQ(inside, (std::vector<HRESULT>{kBusy, kBusy, kBusy, kBusy, kBusy, S_OK}));
  EXPECT_EQ(EventIds(), (std::vector<DISPID>{1, 2, 3}));
  EXPECT_NE(description.find(L"Activate"), std::wstring::npos) << ToUtf8(description);

  sink->onEvent = nullptr;
  // The refusals must end with the handler; a busy mark left behind would show here as kBusy.
  EXPECT_EQ(driver->RaiseTerminate(), S_OK) << "nothing is left blocked";
  EXPECT_EQ(EventIds(), (std::vector<DISPID>{1, 2, 3, 4}));
}

TEST_F(StandInCommand, FinishedStartsEachActivationFalseAndReadsWhatTheCommandSet) {
  VARIANT_BOOL finished = VARIANT_TRUE;
  std::vector<VARIANT_BOOL> seenInActivate;
  sink->onEvent = [&](const Event& e) {
    if (e.id != 2) return;
    VARIANT_BOOL now = VARIANT_TRUE;
    driver->get_Finished(&now);
    seenInActivate.push_back(now);
    // The handler sets Finished through the component's interface, where its id is 3. The host
    // then reads it through the driver after RaiseActivate has returned.
    Invoke(control.Get(), 3, DISPATCH_PROPERTYPUT,
           {kdr::win32::BoolVariant(true)});  // as the component ends the command
  };
  // Finished is set to true before the activation, so the false seen inside Activate shows that
  // the control resets it and does not merely start out that way.
  ASSERT_EQ(Invoke(control.Get(), 3, DISPATCH_PROPERTYPUT, {kdr::win32::BoolVariant(true)}).hr, S_OK);
  ASSERT_EQ(driver->RaiseActivate(), S_OK);
  ASSERT_EQ(driver->get_Finished(&finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_EQ(seenInActivate, std::vector<VARIANT_BOOL>{VARIANT_FALSE});

  // And late-bound through both interfaces.
  const auto driverDispatch = Driver(control.Get());
  Variant value;
  // The same state has id 5 here, as it is asked through the driver interface.
  ASSERT_EQ(Invoke(driverDispatch.Get(), 5, DISPATCH_PROPERTYGET, {}, value.get()).hr, S_OK);
  EXPECT_EQ((*value).vt, VT_BOOL);
  EXPECT_EQ((*value).boolVal, VARIANT_TRUE);
  ASSERT_EQ(Invoke(control.Get(), 3, DISPATCH_PROPERTYGET, {}, value.put()).hr, S_OK);
  EXPECT_EQ((*value).boolVal, VARIANT_TRUE);
}

TEST_F(StandInCommand, CommandIsAttachedWhenItDrivesItsControlAndDetachedWhenReplaced) {
  const auto first = CommandSite();
  const auto second = CommandSite();
  IzuCommandDriver* self = driver.Get();

  // The command object records each attach with the driver pointer it was given, and a detach as a
  // null pointer.
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYPUTREF, {ObjectVariant(first.Get())}).hr, S_OK);
  EXPECT_EQ(first->attached, std::vector<IzuCommandDriver*>{self});
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYPUTREF, {ObjectVariant(first.Get())}).hr, S_OK);
  EXPECT_EQ(first->attached.size(), 1u) << "the same object again changes nothing";
  Variant read;
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYGET, {}, read.get()).hr, S_OK);
  ASSERT_EQ((*read).vt, VT_DISPATCH);
  // The property may return a different interface of the object from the one that was set, so
  // identities are compared.
  EXPECT_EQ(Identity((*read).pdispVal).Get(), Identity(static_cast<IDispatch*>(first.Get())).Get());

  // This time it is a plain property put, which has to take an object just as the put by reference
  // does.
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYPUT, {ObjectVariant(second.Get())}).hr, S_OK);
  EXPECT_EQ(first->attached, (std::vector<IzuCommandDriver*>{self, nullptr}));
  EXPECT_EQ(second->attached, std::vector<IzuCommandDriver*>{self});

  // The attached command object drives the control.
  ASSERT_TRUE(second->driver);
  EXPECT_EQ(second->driver->RaiseActivate(), S_OK);
  EXPECT_EQ(EventIds(), (std::vector<DISPID>{1, 2}));

  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYPUT, {Empty()}).hr, S_OK);
  EXPECT_EQ(second->attached, (std::vector<IzuCommandDriver*>{self, nullptr}));
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYGET, {}, read.put()).hr, S_OK);
  // Either form of nothing is accepted, a null object or an empty value.
  EXPECT_TRUE(((*read).vt == VT_DISPATCH && (*read).pdispVal == nullptr) || (*read).vt == VT_EMPTY);
}

TEST_F(StandInCommand, ACommandObjectThatDoesNotDriveItsControlIsKeptAsItIs) {
  const auto command = Make<HostCommandDouble>();
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYPUTREF, {ObjectVariant(command.Get())}).hr, S_OK);
  Variant read;
  ASSERT_EQ(Invoke(control.Get(), 1, DISPATCH_PROPERTYGET, {}, read.get()).hr, S_OK);
  ASSERT_EQ((*read).vt, VT_DISPATCH);
  EXPECT_EQ(Identity((*read).pdispVal).Get(), Identity(static_cast<IHostCommand*>(command.Get())).Get());
  // The control did ask for the interface by which it could attach itself, and kept the object
  // although the answer was no.
  EXPECT_TRUE(command->Asked(IID_IHostCommandSite));
}

TEST_F(StandInCommand, AControlThatGoesDetachesItsCommandUnlessANewerControlHasTakenIt) {
  const auto site = CommandSite();
  auto older = CreateByProgId<IzuCommandDriver>(L"TXQComndLib.zuCommand", IID_IzuCommandDriver);
  auto newer = CreateByClassId<IzuCommandDriver>(CLSID_zuCommand, IID_IzuCommandDriver);
  // These bare pointers hold no count. They are kept to be compared with the recorded values, and
  // are not followed once the controls are gone.
  IzuCommandDriver* olderSelf = older.Get();
  IzuCommandDriver* newerSelf = newer.Get();
  ComPtr<_zuCommand> olderCommand, newerCommand;
  ASSERT_EQ(older.As(&olderCommand), S_OK);
  ASSERT_EQ(newer.As(&newerCommand), S_OK);
  ASSERT_EQ(olderCommand->putref_Command(site.Get()), S_OK);
  ASSERT_EQ(newerCommand->putref_Command(site.Get()), S_OK);  // as a dialog built afresh
  EXPECT_EQ(site->attached, (std::vector<IzuCommandDriver*>{olderSelf, newerSelf}));

  // The test holds two counts on the older control, and both have to go. The site gave up its own
  // when the newer control attached, so nothing else keeps the older one alive.
  olderCommand.Reset();
  older.Reset();  // the older control goes now: the site holds only the newer
  // No null was added: the older control saw that the site no longer had it and left the newer
  // attachment alone.
  EXPECT_EQ(site->attached, (std::vector<IzuCommandDriver*>{olderSelf, newerSelf}));
  EXPECT_TRUE(site->driver) << "the newer control is still attached";

  newerCommand.Reset();
  newer.Reset();
  // The newer control and its command hold each other, so releasing the test's pointers did not
  // end it. Dropping the site's pointer breaks the circle, and the control detaches as its last
  // act.
  site->driver.Reset();  // the host lets go of the newer one: it goes, and says so
  EXPECT_EQ(site->attached, (std::vector<IzuCommandDriver*>{olderSelf, newerSelf, nullptr}));
}

TEST_F(StandInCommand, EveryAdvisedSinkGetsEachEventAndAHandlerMayUnadviseAnother) {
  auto second = std::make_unique<EventRecorder>(DIID___zuCommand);
  auto secondAdvised = std::make_unique<Advised>(control.Get(), DIID___zuCommand, second->Sink());
  sink->onEvent = [&](const Event& e) {
    if (e.id == 2) {
      // Initialize has already reached both sinks. The first sink is called first for Activate and
      // disconnects the second in the middle of that delivery, so the second must be skipped.
      EXPECT_EQ(secondAdvised->Unadvise(), S_OK);
    }
  };
  ASSERT_EQ(driver->RaiseActivate(), S_OK);
  EXPECT_EQ(EventIds(), (std::vector<DISPID>{1, 2}));
  ASSERT_EQ(second->events.size(), 1u) << "unadvised before Activate reached it";
  EXPECT_EQ(second->events[0].id, 1);
}

TEST_F(StandInCommand, ConnectionPointsAndClassInformationFollowTheContract) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(control.As(&container), S_OK);
  ComPtr<IConnectionPoint> point;
  // The walker's event interface is a real one but not this control's, so it has no connection
  // point here.
  EXPECT_EQ(container->FindConnectionPoint(DIID___DirWalk, point.put()), CONNECT_E_NOCONNECTION);
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
  IConnectionPoint* handed[2] = {};
  ULONG fetched = 0;
  // Two are asked for and one exists, so the call reports S_FALSE with one fetched. The second
  // entry stays null, which is harmless to take over below.
  EXPECT_EQ(points->Next(2, handed, &fetched), S_FALSE);
  ComPtr<IConnectionPoint> found[2];  // each takes the count Next handed over with its point
  for (int i = 0; i < 2; ++i) *found[i].put() = handed[i];
  ASSERT_EQ(fetched, 1u);
  IID events{};
  found[0]->GetConnectionInterface(&events);
  EXPECT_EQ(events, DIID___zuCommand);

  // Advise has to ask the sink for the event interface and refuse a sink that does not answer it,
  // even though that sink could be called through IDispatch.
  const EventRecorder deaf(IID_IDispatch);  // answers IDispatch only
  ASSERT_EQ(container->FindConnectionPoint(DIID___zuCommand, point.put()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(deaf.Sink(), &cookie), CONNECT_E_CANNOTCONNECT);

  ComPtr<IProvideClassInfo2> classInfo;
  ASSERT_EQ(control.As(&classInfo), S_OK);
  GUID source{};
  ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, DIID___zuCommand);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
  const kdr::win32::UniqueTypeAttr held(attributes, coclass.Get());
  EXPECT_EQ(attributes->guid, CLSID_zuCommand);
}

// ---------------------------------------------------------------------------------------
// The directory walker over real folders

constexpr DISPID kRecursive = 0x68030000;
// The member id tests above expect these same three values for the walker, so a change here has to
// be made there as well.
constexpr DISPID kWalkLimit = 0x68030001;
constexpr DISPID kWalk = 0x60030004;

// In Templates:
//   a.kdr  B.KDR  c.txt  Fake.lnk (text, no shortcut)  Report.kdr.lnk (to a.kdr)
//   Broken.lnk (to a folder since removed)  Shared.lnk (to Elsewhere\Shared)
//   Sub\d.kdr  Sub\Deeper\e.kdr  テンプレート\図面.kdr
// Elsewhere\Shared\x.kdr  Elsewhere\Shared\Inner\y.kdr
class StandInWalker : public StandInTest {
 protected:
  StandInWalker() {
    // The body runs after all the members are initialised, so root and shared already hold their
    // paths and the walker exists.
    temp.File(L"Templates\\a.kdr");
    temp.File(L"Templates\\B.KDR");
    temp.File(L"Templates\\c.txt");
    temp.File(L"Templates\\Fake.lnk", "not a shortcut");
    temp.File(L"Templates\\Sub\\d.kdr");
    temp.File(L"Templates\\Sub\\Deeper\\e.kdr");
    temp.File(L"Templates\\テンプレート\\図面.kdr");
    temp.File(L"Elsewhere\\Shared\\x.kdr");
    temp.File(L"Elsewhere\\Shared\\Inner\\y.kdr");
    MakeShortcut(root + L"\\Report.kdr.lnk", root + L"\\a.kdr");
    MakeShortcut(root + L"\\Shared.lnk", shared);
    // The target has to be there while the shortcut is made, so that it is stored as a link to a
    // folder; it is removed afterwards.
    const std::wstring gone = temp.Folder(L"Gone");
    MakeShortcut(root + L"\\Broken.lnk", gone);
    ::RemoveDirectoryW(gone.c_str());
    ThrowIfFailed(walker.As(&dispatch));
  }

  // Walk through IDispatch by member id, as the component does; Folder by
  // reference. The folder as it is after the walk is in folderAfter.
  InvokeResult Walk(LONG mode, const std::wstring& pattern, const std::wstring& folder) {
    Bstr patternText(pattern);
    Bstr folderText;
    BSTR* folderSlot = folderText.put();  // the walker may replace it; folderText frees what is left
    *folderSlot = Bstr(folder).Release();
    // The tests use mode 2 with "*." to have folders reported and mode 0 with "*.*" for files.
    const auto result = Invoke(dispatch.Get(), kWalk, DISPATCH_METHOD,
                               {LongVariant(mode), TextVariant(patternText.get()), TextReference(folderSlot)});
    folderAfter = folderText.get() ? folderText.get() : L"";
    return result;
  }
  // An ASSERT that fails in here leaves this helper but not the test that called it.
  void Set(bool recursive, SHORT limit) {
    ASSERT_EQ(Invoke(dispatch.Get(), kRecursive, DISPATCH_PROPERTYPUT, {kdr::win32::BoolVariant(recursive)}).hr, S_OK);
    ASSERT_EQ(Invoke(dispatch.Get(), kWalkLimit, DISPATCH_PROPERTYPUT, {ShortVariant(limit)}).hr, S_OK);
  }
  // Both kinds of report are event 1 with three strings. A folder's name is the second and a
  // file's name the third, and the unused one is empty.
  static Event Folder(const std::wstring& parent, const std::wstring& name) { return {1, {parent, name, L""}}; }
  static Event File(const std::wstring& parent, const std::wstring& name) { return {1, {parent, L"", name}}; }

  // The paths below are built from this folder, and the connection needs the walker and the sink,
  // so the order of declaration must stay. On the way out the sink is disconnected first and the
  // folder removed last.
  TempFolder temp;
  const std::wstring root = temp / L"Templates";
  const std::wstring shared = temp / L"Elsewhere\\Shared";
  ComPtr<_DirWalk> walker = CreateByProgId<_DirWalk>(L"kdrDirWalk412.DirWalk", IID__DirWalk);
  ComPtr<IDispatch> dispatch;
  std::unique_ptr<EventRecorder> sink = std::make_unique<EventRecorder>(DIID___DirWalk);
  Advised advised{walker.Get(), DIID___DirWalk, sink->Sink()};
  std::wstring folderAfter;
};

TEST_F(StandInWalker, FirstWalkReportsFoldersAndFolderShortcutsDepthFirstSecondTheFiles) {
  Set(true, 100);
  ASSERT_EQ(Walk(2, L"*.", root).hr, S_OK);
  EXPECT_EQ(folderAfter, root) << "Folder comes back as it was given";
  const std::wstring sub = root + L"\\Sub";
  const std::wstring japanese = root + L"\\テンプレート";
  EXPECT_EQ(sink->events, (std::vector<Event>{Folder(root, L"Shared.lnk"), Folder(root, L"Sub"), Folder(sub, L"Deeper"),
                                              Folder(root, L"テンプレート")}));
  // Four events of three arguments make twelve. The recorder's kinds are not cleared with its
  // events, so this is checked before the second walk adds more.
  EXPECT_EQ(sink->kinds, std::vector<VARTYPE>(12, VT_BSTR)) << "three strings by value";

  sink->events.clear();
  ASSERT_EQ(Walk(0, L"*.*", root).hr, S_OK);
  // Files and folders share one order by name, so what is in Sub appears where "sub" sorts, after
  // Report.kdr.lnk. Shared.lnk is missing because the first walk reported it as a folder, and
  // Broken.lnk is here because it could not be. Nothing of Shared appears: a folder shortcut is
  // reported but not entered.
  EXPECT_EQ(sink->events,
            (std::vector<Event>{File(root, L"a.kdr"), File(root, L"B.KDR"), File(root, L"Broken.lnk"),
                                File(root, L"c.txt"), File(root, L"Fake.lnk"), File(root, L"Report.kdr.lnk"),
                                File(sub, L"d.kdr"), File(sub + L"\\Deeper", L"e.kdr"), File(japanese, L"図面.kdr")}));
}

// Shortcuts that would take the walker down inside the platform's shortcut
// parser: none is read as a folder shortcut, each is reported as a file.
TEST_F(StandInWalker, ShortcutsThatTheStrictReaderRefusesAreOrdinaryFiles) {
  const std::wstring hostile = temp.Folder(L"Hostile");
  std::vector<Event> files;
  int n = 0;
  for (const auto& shortcut : HostileShortcuts()) {
    // The expected list is in the order of creation, which agrees with the order of names for up
    // to nine shortcuts: "Evil10.lnk" would sort before "Evil2.lnk".
    const std::wstring name = L"Evil" + std::to_wstring(++n) + L".lnk";
    // The string is built from a range, so zero bytes inside the shortcut are written too.
    temp.File(L"Hostile\\" + name, std::string(shortcut.bytes.begin(), shortcut.bytes.end()));
    files.push_back(File(hostile, name));
  }
  Set(true, 100);
  ASSERT_EQ(Walk(2, L"*.", hostile).hr, S_OK);
  EXPECT_EQ(sink->events, std::vector<Event>{});
  ASSERT_EQ(Walk(0, L"*.*", hostile).hr, S_OK);
  EXPECT_EQ(sink->events, files);
}

// The characters between the upper- and the lower-case letters ("[", "_")
// come before the letters, as the names are folded to lower case.
TEST_F(StandInWalker, NamesComeInOrderFoldedToLowerCase) {
  const std::wstring marks = temp.Folder(L"Marks");
  // The files are made in another order than the one expected. Folded to lower case, "[" (0x5B)
  // and "_" (0x5F) come before "a" (0x61); folded to upper case, "A" (0x41) would come before
  // both.
  for (const wchar_t* name : {L"b.kdr", L"Ab.kdr", L"_a.kdr", L"[x].kdr"}) temp.File(std::wstring(L"Marks\\") + name);
  ASSERT_EQ(Walk(0, L"*.*", marks).hr, S_OK);
  EXPECT_EQ(sink->events, (std::vector<Event>{File(marks, L"[x].kdr"), File(marks, L"_a.kdr"), File(marks, L"Ab.kdr"),
                                              File(marks, L"b.kdr")}));
}

struct WalkCase {
  const char* name;
  bool recursive;
  SHORT limit;
  LONG mode;
  const wchar_t* pattern;
  std::vector<std::pair<const wchar_t*, const wchar_t*>> expected;  // folder below the root ("" the root), name
};

class StandInWalkerSettings : public StandInWalker, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(StandInWalkerSettings, RecursiveWalkLimitAndPatternShapeTheReports) {
  const auto& c = GetParam();
  Set(c.recursive, c.limit);
  ASSERT_EQ(Walk(c.mode, c.pattern, root).hr, S_OK);
  std::vector<Event> expected;
  for (const auto& [below, name] : c.expected) {
    // An empty first part stands for the root itself, which must not get a trailing backslash.
    const std::wstring parent = *below ? root + L"\\" + below : root;
    expected.push_back(c.mode == 2 ? Folder(parent, name) : File(parent, name));
  }
  EXPECT_EQ(sink->events, expected);
}

// With a limit of 1 the walker enters Sub but not the folder below it: Deeper is still reported,
// while its e.kdr is missing from the files. "*.kdr" takes B.KDR but not Report.kdr.lnk, whose
// name goes on after the pattern's end.
INSTANTIATE_TEST_SUITE_P(
    StandIn, StandInWalkerSettings,
    ::testing::Values(WalkCase{"NotRecursive",
                               false,
                               100,
                               0,
                               L"*.*",
                               {{L"", L"a.kdr"},
                                {L"", L"B.KDR"},
                                {L"", L"Broken.lnk"},
                                {L"", L"c.txt"},
                                {L"", L"Fake.lnk"},
                                {L"", L"Report.kdr.lnk"}}},
                      WalkCase{"LimitOneReportsButDoesNotEnterTheSecondLevel",
                               true,
                               1,
                               2,
                               L"*.",
                               {{L"", L"Shared.lnk"}, {L"", L"Sub"}, {L"Sub", L"Deeper"}, {L"", L"テンプレート"}}},
                      WalkCase{"LimitOneFiles",
                               true,
                               1,
                               0,
                               L"*.*",
                               {{L"", L"a.kdr"},
                                {L"", L"B.KDR"},
                                {L"", L"Broken.lnk"},
                                {L"", L"c.txt"},
                                {L"", L"Fake.lnk"},
                                {L"", L"Report.kdr.lnk"},
                                {L"Sub", L"d.kdr"},
                                {L"テンプレート", L"図面.kdr"}}},
                      WalkCase{"PatternIgnoresCase", false, 0, 0, L"*.kdr", {{L"", L"a.kdr"}, {L"", L"B.KDR"}}}),
    [](const ::testing::TestParamInfo<WalkCase>& param) { return std::string(param.param.name); });

TEST_F(StandInWalker, AHandlerMayWalkAgainAndTheOuterWalkGoesOnAfterwards) {
  Set(true, 100);
  sink->onEvent = [&](const Event& e) {
    // The second argument is a folder's name. The other folders, and the reports of the nested
    // walks themselves, return here, so the nesting stops at one level.
    if (e.arguments[1] != L"Shared.lnk") return;
    // As the component does for a folder shortcut: a pair of walks of its target.
    ASSERT_EQ(Invoke(dispatch.Get(), kWalkLimit, DISPATCH_PROPERTYPUT, {ShortVariant(100)}).hr, S_OK);
    EXPECT_EQ(Walk(2, L"*.", shared).hr, S_OK);
    EXPECT_EQ(Walk(0, L"*.*", shared).hr, S_OK);
  };
  ASSERT_EQ(Walk(2, L"*.", root).hr, S_OK);
  // The nested walks' events stand between Shared.lnk and Sub, as they ran inside the first
  // report. Inner's y.kdr comes before x.kdr because "inner" sorts ahead of "x.kdr" in the shared
  // folder.
  EXPECT_EQ(sink->events,
            (std::vector<Event>{Folder(root, L"Shared.lnk"), Folder(shared, L"Inner"),
                                File(shared + L"\\Inner", L"y.kdr"), File(shared, L"x.kdr"), Folder(root, L"Sub"),
                                Folder(root + L"\\Sub", L"Deeper"), Folder(root, L"テンプレート")}));
}

// Links that make a lattice (each folder linking to the next two, 2^n ways
// down): each real folder is entered once.
TEST_F(StandInWalker, ALatticeOfLinksIsWalkedOnceAFolder) {
  constexpr int kLevels = 14;
  // Levels beyond the last are held at it: both links of L13 and the second of L12 lead to L13.
  // The last folder therefore links to itself, so the walk also has to cope with a loop.
  auto level = [&](int i) { return temp / (L"Lattice\\L" + std::to_wstring(std::min(i, kLevels - 1))); };
  for (int i = 0; i < kLevels; ++i)
    temp.File(L"Lattice\\L" + std::to_wstring(i) + L"\\t" + std::to_wstring(i) + L".kdr");
  // This stands before the first link is made, so it also clears up when the test is skipped
  // halfway. The links are gone before the fixture removes the temporary folder with all that is
  // in it.
  const kdr::ScopeGuard unlink([&] {  // while every target is there
    for (int i = 0; i < kLevels; ++i) {
      for (const wchar_t* link : {L"\\a", L"\\b"}) winsupport::RemoveFolderLink(level(i) + link);
    }
  });
  for (int i = 0; i < kLevels; ++i) {
    if (!winsupport::MakeFolderLink(level(i) + L"\\a", level(i + 1)) ||
        !winsupport::MakeFolderLink(level(i) + L"\\b", level(i + 2))) {
      GTEST_SKIP() << "no folder links can be made here";
    }
  }
  // A limit of 0 sets no limit: all fourteen levels have to be reached.
  Set(true, 0);
  ASSERT_EQ(Walk(2, L"*.", level(0)).hr, S_OK);
  EXPECT_EQ(sink->events.size(), 2u * kLevels) << "each folder's two links, once";
  sink->events.clear();
  ASSERT_EQ(Walk(0, L"*.*", level(0)).hr, S_OK);
  // A multiset keeps duplicates, so a folder walked twice would show in the counts below.
  std::multiset<std::wstring> files;
  for (const auto& e : sink->events) files.insert(e.arguments[2]);
  EXPECT_EQ(files.size(), static_cast<std::size_t>(kLevels));
  for (int i = 0; i < kLevels; ++i) EXPECT_EQ(files.count(L"t" + std::to_wstring(i) + L".kdr"), 1u) << i;
}

// The pair of walks over a library untouched for a while reads each folder
// once: what changes between the two walks still shows (the folder's stamp
// moved on), and each entry is reported by exactly one of the two walks,
// even a shortcut rewritten in between (the first walk's view of it holds).
TEST_F(StandInWalker, ThePairSeesWhatChangedBetweenItsWalksAndReportsEachEntryOnce) {
  // The fixture has only just made these folders. Their stamps are moved back so that they count
  // as untouched for a while, the state in which the pair of walks may share what it read.
  for (const std::wstring& folder : {root, root + L"\\Sub", root + L"\\Sub\\Deeper", root + L"\\テンプレート"}) {
    ASSERT_TRUE(winsupport::AgeFolder(folder)) << ToUtf8(folder);
  }
  Set(true, 100);
  ASSERT_EQ(Walk(2, L"*.", root).hr, S_OK);
  EXPECT_EQ(sink->events, (std::vector<Event>{Folder(root, L"Shared.lnk"), Folder(root, L"Sub"),
                                              Folder(root + L"\\Sub", L"Deeper"), Folder(root, L"テンプレート")}));
  temp.File(L"Templates\\Sub\\Deeper\\new.kdr");
  ::DeleteFileW((root + L"\\Sub\\d.kdr").c_str());
  MakeShortcut(root + L"\\Shared.lnk", root + L"\\a.kdr");  // now to a file
  sink->events.clear();
  ASSERT_EQ(Walk(0, L"*.*", root).hr, S_OK);
  // new.kdr is present and d.kdr gone, so both changed folders were read again. Shared.lnk now
  // leads to a file but is not listed: the first walk already reported it as a folder, and listing
  // it here would report it twice.
  EXPECT_EQ(sink->events,
            (std::vector<Event>{File(root, L"a.kdr"), File(root, L"B.KDR"), File(root, L"Broken.lnk"),
                                File(root, L"c.txt"), File(root, L"Fake.lnk"), File(root, L"Report.kdr.lnk"),
                                File(root + L"\\Sub\\Deeper", L"e.kdr"), File(root + L"\\Sub\\Deeper", L"new.kdr"),
                                File(root + L"\\テンプレート", L"図面.kdr")}));
}

// A folder changed between the walks with its last-write time put back is
// read afresh: its change time cannot be put back.
TEST_F(StandInWalker, AFolderChangedWithItsTimePutBackIsReadAfresh) {
  const std::wstring deeper = root + L"\\Sub\\Deeper";
  for (const std::wstring& folder : {root, root + L"\\Sub", deeper}) ASSERT_TRUE(winsupport::AgeFolder(folder));
  FILETIME created{}, accessed{}, written{};
  {
    // The share mode 7 is read, write and delete together, so the open handle does not get in
    // anyone's way. FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileW to open a folder. The
    // block closes the handle before the walk.
    const kdr::win32::UniqueKernelHandle folder(::CreateFileW(deeper.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr,
                                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(::GetFileTime(folder.get(), &created, &accessed, &written));
  }
  Set(true, 100);
  ASSERT_EQ(Walk(2, L"*.", root).hr, S_OK);
  temp.File(L"Templates\\Sub\\Deeper\\new.kdr");
  ::DeleteFileW((deeper + L"\\e.kdr").c_str());
  {
    const kdr::win32::UniqueKernelHandle folder(::CreateFileW(deeper.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr,
                                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Adding and deleting files moved the folder's last-write time. With the old times back, a
    // check of that time alone would find the folder unchanged.
    ASSERT_TRUE(::SetFileTime(folder.get(), &created, &accessed, &written));
  }
  sink->events.clear();
  ASSERT_EQ(Walk(0, L"*.*", root).hr, S_OK);
  std::vector<Event> inDeeper;
  for (const Event& e : sink->events) {
    if (e.arguments.at(0) == deeper) inDeeper.push_back(e);
  }
  // A listing kept from the first walk would still give e.kdr and lack new.kdr.
  EXPECT_EQ(inDeeper, std::vector<Event>{File(deeper, L"new.kdr")});
}

// Two file systems mounted side by side, whose folders have the same ids:
// each is walked, and neither is taken for the other.
TEST_F(StandInWalker, FoldersOnTwoFileSystemsAreNeverOne) {
  const std::wstring mounts = temp.Folder(L"Mounts");
  // These are local, so they go before the fixture's temporary folder is removed.
  winsupport::ScratchMount first(temp.Folder(L"Mounts\\One")), second(temp.Folder(L"Mounts\\Two"));
  if (!first.mounted() || !second.mounted()) GTEST_SKIP() << "no file system can be mounted here";
  for (const wchar_t* name : {L"One", L"Two"}) {
    temp.File(L"Mounts\\" + std::wstring(name) + L"\\Inner\\" + name + L".kdr");
  }
  Set(true, 100);
  ASSERT_EQ(Walk(2, L"*.", mounts).hr, S_OK);
  // If the two Inner folders were taken for one, the second would count as already visited and its
  // report would be missing.
  EXPECT_EQ(sink->events, (std::vector<Event>{Folder(mounts, L"One"), Folder(mounts + L"\\One", L"Inner"),
                                              Folder(mounts, L"Two"), Folder(mounts + L"\\Two", L"Inner")}));
  sink->events.clear();
  ASSERT_EQ(Walk(0, L"*.*", mounts).hr, S_OK);
  EXPECT_EQ(sink->events, (std::vector<Event>{File(mounts + L"\\One\\Inner", L"One.kdr"),
                                              File(mounts + L"\\Two\\Inner", L"Two.kdr")}));
}

TEST_F(StandInWalker, PropertiesRoundTripByMemberId) {
  Set(true, 7);
  Variant value;
  ASSERT_EQ(Invoke(dispatch.Get(), kRecursive, DISPATCH_PROPERTYGET, {}, value.get()).hr, S_OK);
  EXPECT_EQ((*value).vt, VT_BOOL);
  EXPECT_EQ((*value).boolVal, VARIANT_TRUE);
  ASSERT_EQ(Invoke(dispatch.Get(), kWalkLimit, DISPATCH_PROPERTYGET, {}, value.put()).hr, S_OK);
  // The limit comes back as a 16-bit integer, the type in which Set passed it.
  EXPECT_EQ((*value).vt, VT_I2);
  EXPECT_EQ((*value).iVal, 7);
}

TEST_F(StandInWalker, AnUnknownModeFailsWithItsDescriptionAndMissingFoldersReportNothing) {
  // There is no limit here, so if an empty folder were taken for the drive's root, the recursive
  // walk would cover the whole drive.
  Set(true, 0);
  const auto bad = Walk(1, L"*.*", root);
  EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
  // The literal is too large for a signed 32-bit number, hence the cast before the comparison.
  EXPECT_EQ(bad.scode, static_cast<HRESULT>(0x800A0005));
  EXPECT_EQ(bad.description, L"Invalid procedure call or argument");
  // An empty path, a folder that does not exist and a file in place of a folder all succeed
  // without an event.
  for (const std::wstring& folder : {std::wstring(), temp / L"NoSuchFolder", root + L"\\a.kdr"}) {
    EXPECT_EQ(Walk(0, L"*.*", folder).hr, S_OK) << ToUtf8(folder);
    EXPECT_EQ(Walk(2, L"*.", folder).hr, S_OK) << ToUtf8(folder);
  }
  EXPECT_EQ(sink->events, std::vector<Event>{}) << "an empty folder is not the drive's root";
}

}  // namespace
}  // namespace kdr::test::win32
