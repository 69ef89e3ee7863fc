// The Windows kit's own pieces where a fault would hide behind its users: what
// a failure becomes at the COM boundary under each policy, a dual interface's
// Invoke when a member drops the caller's last count, the server table's
// registration undone half-way and its care for a programmatic id taken since,
// shortcut files checked before the platform's parser reads them, Windows
// errors as the number each operation reports, case without regard to case
// as the platform's own file names take it, and the COM pointer reused for
// an out-parameter letting go of what it held.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HostPlatform.h"
#include "base/Failure.h"
#include "base/Text.h"
#include "base/ShellLinkCheck.h"
#include "base/win32/Boundary.h"
#include "base/win32/Object.h"
#include "base/win32/OsError.h"
#include "base/win32/Server.h"
#include "base/win32/ShellLinkFile.h"
#include "base/win32/ThisModule.h"
#include "fakes/RecordingSink.h"
#include "fakes/ShellLinks.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::win32 {
namespace {

using kdr::win32::AutomationError;
using kdr::win32::Boundary;
using kdr::win32::Bstr;
using kdr::win32::HresultOnly;
using winsupport::GuidText;

// ---- The boundary -------------------------------------------------------------------

// The thread's error information as a caller reads it, or none.
struct ErrorInfo {
  GUID iid{};
  std::wstring source;
  std::wstring description;
  std::wstring helpFile;
  DWORD helpContext = 0;
  friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

std::optional<ErrorInfo> TakeErrorInfo() {
  ComPtr<IErrorInfo> info;
  if (::GetErrorInfo(0, info.put()) != S_OK || !info) return std::nullopt;
  ErrorInfo out;
  Bstr source, description, helpFile;
  info->GetGUID(&out.iid);
  info->GetSource(source.put());
  info->GetDescription(description.put());
  info->GetHelpFile(helpFile.put());
  info->GetHelpContext(&out.helpContext);
  out.source = source.str();
  out.description = description.str();
  out.helpFile = helpFile.str();
  return out;
}

// Error information left by an earlier call, to see whether a policy clears it.
void LeaveStaleErrorInfo() {
  kdr::win32::SetErrorInfoFrom(FailureDetails{1, L"Earlier", L"stale", {}, 0}, GUID_NULL, L"Earlier");
}

constexpr wchar_t kSource[] = L"Kit.Member";
const AutomationError kAutomation{IID_IHostFollowUp, kSource};

enum class Policy { Automation, HresultOnly };

struct BoundaryCase {
  const char* name;
  Policy policy;
  std::function<HRESULT()> body;
  HRESULT hr;
  std::optional<ErrorInfo> errorInfo;  // what the caller finds afterwards
};

const FailureDetails kHostFailure{1001, L"HostApp", L"The host refused", L"C:\\Host\\host.chm", 4711};
const FailureDetails kAccessDenied{static_cast<std::int32_t>(E_ACCESSDENIED), L"", L"No", {}, 0};

ErrorInfo MemberError(const wchar_t* description, const wchar_t* source = kSource) {
  return ErrorInfo{IID_IHostFollowUp, source, description, L"", 0};
}

const ErrorInfo kStale{GUID_NULL, L"Earlier", L"stale", L"", 0};

class Win32KitBoundary : public ::testing::TestWithParam<BoundaryCase> {
 protected:
  ComApartment apartment;
};

TEST_P(Win32KitBoundary, AFailureBecomesThePoliciesHresultAndErrorInformation) {
  const BoundaryCase& c = GetParam();
  LeaveStaleErrorInfo();
  const HRESULT hr = c.policy == Policy::Automation ? Boundary(kAutomation, c.body) : Boundary(HresultOnly{}, c.body);
  EXPECT_EQ(hr, c.hr) << std::hex << hr;
  const auto info = TakeErrorInfo();
  ASSERT_EQ(info.has_value(), c.errorInfo.has_value());
  if (info) {
    EXPECT_EQ(info->iid, c.errorInfo->iid);
    EXPECT_EQ(info->source, c.errorInfo->source);
    EXPECT_EQ(info->description, c.errorInfo->description);
    EXPECT_EQ(info->helpFile, c.errorInfo->helpFile);
    EXPECT_EQ(info->helpContext, c.errorInfo->helpContext);
  }
}

HRESULT Throws(const FailureDetails& details) { throw Failure(details); }

// The component's member: the core reports its failure to the module and
// returns, so the member answers S_OK with nothing for the caller to find.
HRESULT ComponentMemberReportingInside() {
  RecordingSink module;
  Guarded(module, L"kdrFileNew.CFileNew Command_Initialize", [] { Raise(err::kObjectNotSet); });
  EXPECT_EQ(module.reports.size(), 1u) << "the core reports the failure itself";
  return S_OK;
}

INSTANTIATE_TEST_SUITE_P(
    Win32Kit, Win32KitBoundary,
    ::testing::Values(
        // The stand-ins' members: automation errors.
        BoundaryCase{"AutomationFailureKeepsItsDetails", Policy::Automation, [] { return Throws(kHostFailure); },
                     static_cast<HRESULT>(0x800A03E9),
                     ErrorInfo{IID_IHostFollowUp, L"HostApp", L"The host refused", L"C:\\Host\\host.chm", 4711}},
        BoundaryCase{"AutomationComponentsOwnFailureNamesTheMember", Policy::Automation,
                     [] {
                       return Throws(FailureDetails{5, std::wstring(kComponentSource), L"Bad call", {}, 0});
                     },
                     static_cast<HRESULT>(0x800A0005), MemberError(L"Bad call")},
        BoundaryCase{"AutomationOutOfMemoryIs7", Policy::Automation, []() -> HRESULT { throw std::bad_alloc(); },
                     static_cast<HRESULT>(0x800A0007), MemberError(L"Out of memory")},
        BoundaryCase{"AutomationAnyOtherExceptionIs51", Policy::Automation,
                     []() -> HRESULT { throw std::runtime_error("unexpected"); }, static_cast<HRESULT>(0x800A0033),
                     MemberError(L"Internal error")},
        BoundaryCase{"AutomationFailedHresultPassesThrough", Policy::Automation, [] { return Throws(kAccessDenied); },
                     E_ACCESSDENIED, MemberError(L"No")},
        BoundaryCase{"AutomationNumberBeyondTheRunTimesIsEFail", Policy::Automation,
                     [] {
                       return Throws(FailureDetails{0x10000, L"", L"Big", {}, 0});
                     },
                     E_FAIL, MemberError(L"Big")},
        BoundaryCase{"AutomationSuccessLeavesNoStaleInformation", Policy::Automation, [] { return S_FALSE; }, S_FALSE,
                     std::nullopt},
        // The plumbing and the component's members: an HRESULT alone.
        BoundaryCase{"HresultOnlyFailureIsEFail", Policy::HresultOnly, [] { return Throws(kHostFailure); }, E_FAIL,
                     kStale},
        BoundaryCase{"HresultOnlyOutOfMemory", Policy::HresultOnly, []() -> HRESULT { throw std::bad_alloc(); },
                     E_OUTOFMEMORY, kStale},
        BoundaryCase{"HresultOnlyAnyOtherException", Policy::HresultOnly,
                     []() -> HRESULT { throw std::runtime_error("unexpected"); }, E_FAIL, kStale},
        BoundaryCase{"HresultOnlyFailedHresultPassesThrough", Policy::HresultOnly, [] { return Throws(kAccessDenied); },
                     E_ACCESSDENIED, kStale},
        BoundaryCase{"ComponentMemberAnswersSOk", Policy::HresultOnly, &ComponentMemberReportingInside, S_OK, kStale}),
    [](const ::testing::TestParamInfo<BoundaryCase>& param) { return std::string(param.param.name); });

// ---- A dual interface's Invoke --------------------------------------------------------

struct Lifetime {
  bool gone = false;
  bool goneDuringCall = false;
};

// FollowUp drops the last count its caller holds, as an event handler that
// ends its host may.
class DroppingFollowUp final : public kdr::win32::Object<DroppingFollowUp, kdr::win32::Dual<IHostFollowUp>> {
 public:
  DroppingFollowUp(ComPtr<IDispatch>& holder, Lifetime& lifetime) : m_Holder(holder), m_Lifetime(lifetime) {}
  void* Interface(REFIID iid) {
    return iid == IID_IDispatch || iid == IID_IHostFollowUp ? static_cast<IHostFollowUp*>(this) : nullptr;
  }
  HRESULT STDMETHODCALLTYPE FollowUp() override {
    Lifetime& lifetime = m_Lifetime;  // no member is read once the count is dropped
    m_Holder.Reset();
    lifetime.goneDuringCall = lifetime.gone;
    return S_OK;
  }

 private:
  friend Object;
  ~DroppingFollowUp() { m_Lifetime.gone = true; }

  ComPtr<IDispatch>& m_Holder;
  Lifetime& m_Lifetime;
};

TEST(Win32KitDual, InvokeKeepsTheObjectAliveAcrossAMemberThatDropsTheCallersLastCount) {
  ComApartment apartment;
  ComPtr<IDispatch> holder;
  Lifetime lifetime;
  ASSERT_EQ(kdr::win32::Make<DroppingFollowUp>(holder, lifetime).As(&holder), S_OK);  // the holder's is the one count

  DISPID id = DISPID_UNKNOWN;
  auto* name = const_cast<LPOLESTR>(L"FollowUp");
  ASSERT_EQ(holder->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  IDispatch* caller = holder.Get();
  EXPECT_EQ(caller->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_FALSE(lifetime.goneDuringCall);
  EXPECT_TRUE(lifetime.gone) << "the object goes once the call is over";
}

// ---- The COM pointer -------------------------------------------------------------------

// An object that counts the references to it and nothing else.
class CountedObject final : public IUnknown {
 public:
  ULONG references = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

// An out-parameter filled as COM fills one: a reference of the caller's own,
// whatever the slot held before.
HRESULT HandOut(CountedObject& object, IUnknown** slot) {
  object.AddRef();
  *slot = &object;
  return S_OK;
}

TEST(Win32KitComPtr, APointerReusedForAnOutParameterLetsGoOfWhatItHeld) {
  CountedObject first, second;
  {
    ComPtr<IUnknown> reused;
    ASSERT_EQ(HandOut(first, reused.put()), S_OK);
    ASSERT_EQ(HandOut(second, reused.put()), S_OK);
    EXPECT_EQ(first.references, 0u) << "the first object leaked";
    EXPECT_EQ(second.references, 1u);
    ASSERT_EQ(HandOut(first, reinterpret_cast<IUnknown**>(reused.put_void())), S_OK);
    EXPECT_EQ(second.references, 0u) << "the second object leaked";
  }
  EXPECT_EQ(first.references, 0u);
}

// ---- The server table's registration ------------------------------------------------------

// Two classes of this executable, for the registry only: nothing creates them.
constexpr CLSID kFirstClass = {0x6d1f0c3a, 0x51b2, 0x4e8c, {0x9a, 0x41, 0x2f, 0x7e, 0x10, 0x3b, 0xc8, 0x01}};
constexpr CLSID kSecondClass = {0x6d1f0c3a, 0x51b2, 0x4e8c, {0x9a, 0x41, 0x2f, 0x7e, 0x10, 0x3b, 0xc8, 0x02}};
constexpr CLSID kOtherClass = {0x6d1f0c3a, 0x51b2, 0x4e8c, {0x9a, 0x41, 0x2f, 0x7e, 0x10, 0x3b, 0xc8, 0x03}};
constexpr GUID kLibrary = {0x6d1f0c3a, 0x51b2, 0x4e8c, {0x9a, 0x41, 0x2f, 0x7e, 0x10, 0x3b, 0xc8, 0x10}};
constexpr wchar_t kFirstProgId[] = L"kdrKitTest.First";

HRESULT CreateNothing(REFIID, void** object) {
  *object = nullptr;
  return E_NOTIMPL;
}

std::wstring ClassKey(REFCLSID clsid) { return L"CLSID\\" + GuidText(clsid); }

bool Exists(const std::wstring& path) { return winsupport::OpenKey(HKEY_CLASSES_ROOT, path).get() != nullptr; }

// A programmatic id no key can have: a key's name holds 255 characters at most.
const std::wstring kTooLongProgId = L"kdrKitTest." + std::wstring(300, L'x');

class Win32KitServer : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const CLSID* clsid : {&kFirstClass, &kSecondClass}) {
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*clsid).c_str());
    }
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kFirstProgId);
  }

  ComApartment apartment;
};

TEST_F(Win32KitServer, ARegistrationThatFailsHalfWayIsUndone) {
  const kdr::win32::ServerClass classes[] = {
      {&kFirstClass, kFirstProgId, L"First", &kLibrary, &CreateNothing},
      {&kSecondClass, kTooLongProgId.c_str(), L"Second", &kLibrary, &CreateNothing},
  };
  const kdr::win32::Server server{classes, {}};

  EXPECT_TRUE(FAILED(kdr::win32::RegisterServer(server)));

  EXPECT_FALSE(Exists(ClassKey(kFirstClass))) << "the class registered before the failure";
  EXPECT_FALSE(Exists(kFirstProgId));
  EXPECT_FALSE(Exists(ClassKey(kSecondClass))) << "the class that failed after its class key";
}

TEST_F(Win32KitServer, AProgrammaticIdThatNamesAnotherClassSinceIsLeftToIt) {
  const kdr::win32::ServerClass classes[] = {{&kFirstClass, kFirstProgId, L"First", &kLibrary, &CreateNothing}};
  const kdr::win32::Server server{classes, {}};
  ASSERT_EQ(kdr::win32::RegisterServer(server), S_OK);
  ASSERT_TRUE(Exists(kFirstProgId));
  {
    const ScopedProgId taken(kFirstProgId, kOtherClass);  // another server registered the id since

    EXPECT_EQ(kdr::win32::UnregisterServer(server), S_OK);

    EXPECT_FALSE(Exists(ClassKey(kFirstClass)));
    CLSID named{};
    EXPECT_EQ(::CLSIDFromProgID(kFirstProgId, &named), S_OK);
    EXPECT_EQ(named, kOtherClass);
  }
}

// ---- Shortcut files ---------------------------------------------------------------------

// The number ReadShellLinkFile fails with, or 0 when it passes the file.
std::int32_t ShellLinkFileFailure(const std::wstring& path) {
  try {
    (void)kdr::win32::ReadShellLinkFile(path);
    return 0;
  } catch (const Failure& failure) {
    return failure.details().number;
  }
}

// A named pipe that hands a real shortcut's bytes to whoever opens it: no
// file, and a reader that took it for one could wait on it for ever.
class PipeOfShortcut {
 public:
  PipeOfShortcut(std::wstring name, const std::wstring& shortcut) : m_Name(std::move(name)) {
    std::string bytes;
    {
      const kdr::win32::UniqueKernelHandle file(::CreateFileW(shortcut.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      char buffer[4096];
      DWORD got = 0;
      while (file && ::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    }
    m_Pipe.reset(::CreateNamedPipeW(m_Name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                    0, nullptr));
    m_Server = std::thread([this, bytes] {
      if (!::ConnectNamedPipe(m_Pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
      DWORD written = 0;
      ::WriteFile(m_Pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    });
  }
  ~PipeOfShortcut() {
    // A connection that never came would keep the server waiting.
    const kdr::win32::UniqueKernelHandle unblock(
        ::CreateFileW(m_Name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    m_Server.join();
  }
  PipeOfShortcut(const PipeOfShortcut&) = delete;
  PipeOfShortcut& operator=(const PipeOfShortcut&) = delete;
  const std::wstring& name() const { return m_Name; }
  bool made() const { return static_cast<bool>(m_Pipe); }

 private:
  std::wstring m_Name;
  kdr::win32::UniqueKernelHandle m_Pipe;
  std::thread m_Server;
};

// A path of exactly `length` characters to a file in folder.
std::wstring PathOfLength(const std::wstring& folder, std::size_t length) {
  const std::wstring start = folder + L"\\";
  return start + std::wstring(length - start.size() - 4, L'p') + L".lnk";
}

TEST(Win32KitShellLinkFile, PassesARealShortcutAndRefusesTheRestWithTheirNumbers) {
  ComApartment apartment;
  winsupport::TempFolder temp(L"kdr-kit");
  const std::wstring real = temp / L"Letter.kdr.lnk";
  winsupport::MakeShortcut(real, temp.File(L"Letter.kdr"));
  struct Case {
    std::string name;
    std::wstring path;
    std::int32_t number;
  };
  std::vector<Case> cases = {
      {"a shortcut made by the shell", real, 0},
      {"no such file", temp / L"Gone.lnk", err::kFileNotFound},
      {"no such folder", temp / L"Gone\\Letter.kdr.lnk", err::kFileNotFound},
      {"a folder", temp.Folder(L"Folder.lnk"), err::kPermissionDenied},
      {"a text file", temp.File(L"Text.lnk", "this is no shortcut"), err::kInvalidFileFormat},
      {"more than any shortcut holds", temp.File(L"Large.lnk", std::string(kdr::kMaxShellLinkBytes + 1, '\0')),
       err::kInvalidFileFormat},
      {"a path of MAX_PATH characters", temp / (std::wstring(MAX_PATH, L'a') + L".lnk"), err::kBadFileName},
  };
  // The limit: a path of MAX_PATH less its NUL is read, one of MAX_PATH is not.
  const std::wstring longest = PathOfLength(temp.path(), MAX_PATH - 1);
  const std::wstring tooLong = PathOfLength(temp.path(), MAX_PATH);
  ASSERT_TRUE(::CopyFileW(real.c_str(), longest.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(real.c_str(), tooLong.c_str(), FALSE));
  cases.push_back({"a path of MAX_PATH less its NUL", longest, 0});
  cases.push_back({"a path of exactly MAX_PATH", tooLong, err::kBadFileName});
  const PipeOfShortcut pipe(L"\\\\.\\pipe\\kdr-kit-" + std::to_wstring(::GetCurrentProcessId()), real);
  ASSERT_TRUE(pipe.made());
  cases.push_back({"a pipe that hands out a shortcut", pipe.name(), err::kPathFileAccessError});
  cases.push_back({"a device", L"\\\\.\\NUL", err::kPathFileAccessError});
  int n = 0;
  for (const auto& hostile : HostileShortcuts()) {
    const std::wstring name = L"Hostile" + std::to_wstring(++n) + L".lnk";
    cases.push_back({hostile.name, temp.File(name, std::string(hostile.bytes.begin(), hostile.bytes.end())),
                     err::kInvalidFileFormat});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShellLinkFileFailure(c.path), c.number);
  }
}

// ---- Windows errors ---------------------------------------------------------------------

using kdr::win32::OsOperation;

constexpr std::int32_t SystemCode(DWORD error) { return static_cast<std::int32_t>(HRESULT_FROM_WIN32(error)); }

const char* Named(OsOperation operation) {
  switch (operation) {
    case OsOperation::kShortcutRead:
      return "shortcut read";
    case OsOperation::kSourceLookup:
      return "source lookup";
    case OsOperation::kCopy:
      return "copy";
    case OsOperation::kLibraryLoad:
      return "library load";
  }
  return "?";
}

struct OsErrorCase {
  DWORD error;
  OsOperation operation;
  std::int32_t number;  // the run-time's, or the system's own code
};

// Where the operations part, each error in each that tells it apart, and
// errors no operation knows.
const OsErrorCase kOsErrorCases[] = {
    {ERROR_FILE_NOT_FOUND, OsOperation::kShortcutRead, err::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, OsOperation::kShortcutRead, err::kFileNotFound},
    {ERROR_ACCESS_DENIED, OsOperation::kShortcutRead, err::kPermissionDenied},
    {ERROR_SHARING_VIOLATION, OsOperation::kShortcutRead, err::kPermissionDenied},
    {ERROR_LOCK_VIOLATION, OsOperation::kShortcutRead, err::kPermissionDenied},
    {ERROR_FILENAME_EXCED_RANGE, OsOperation::kShortcutRead, err::kBadFileName},
    {ERROR_INVALID_NAME, OsOperation::kShortcutRead, err::kPathFileAccessError},
    {ERROR_WRITE_PROTECT, OsOperation::kShortcutRead, err::kPathFileAccessError},
    {ERROR_MOD_NOT_FOUND, OsOperation::kShortcutRead, err::kPathFileAccessError},
    {ERROR_GEN_FAILURE, OsOperation::kShortcutRead, err::kPathFileAccessError},

    {ERROR_FILE_NOT_FOUND, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_INVALID_NAME, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_BAD_PATHNAME, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_FILENAME_EXCED_RANGE, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_INVALID_DRIVE, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_NOT_READY, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_BAD_NETPATH, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_BAD_NET_NAME, OsOperation::kSourceLookup, err::kFileNotFound},
    {ERROR_ACCESS_DENIED, OsOperation::kSourceLookup, err::kPermissionDenied},
    {ERROR_WRITE_PROTECT, OsOperation::kSourceLookup, err::kPermissionDenied},
    {ERROR_DIRECTORY, OsOperation::kSourceLookup, err::kPathFileAccessError},
    {ERROR_GEN_FAILURE, OsOperation::kSourceLookup, SystemCode(ERROR_GEN_FAILURE)},

    {ERROR_FILE_NOT_FOUND, OsOperation::kCopy, err::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_INVALID_NAME, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_FILENAME_EXCED_RANGE, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_BAD_NET_NAME, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_ACCESS_DENIED, OsOperation::kCopy, err::kPermissionDenied},
    {ERROR_SHARING_VIOLATION, OsOperation::kCopy, err::kPermissionDenied},
    {ERROR_LOCK_VIOLATION, OsOperation::kCopy, err::kPermissionDenied},
    {ERROR_WRITE_PROTECT, OsOperation::kCopy, err::kPermissionDenied},
    {ERROR_FILE_EXISTS, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_ALREADY_EXISTS, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_DIRECTORY, OsOperation::kCopy, err::kPathFileAccessError},
    {ERROR_MOD_NOT_FOUND, OsOperation::kCopy, SystemCode(ERROR_MOD_NOT_FOUND)},
    {ERROR_DISK_FULL, OsOperation::kCopy, SystemCode(ERROR_DISK_FULL)},
    {ERROR_SUCCESS, OsOperation::kCopy, static_cast<std::int32_t>(E_FAIL)},  // a call that failed without saying

    {ERROR_MOD_NOT_FOUND, OsOperation::kLibraryLoad, err::kFileNotFound},
    {ERROR_FILE_NOT_FOUND, OsOperation::kLibraryLoad, err::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, OsOperation::kLibraryLoad, err::kFileNotFound},
    {ERROR_ACCESS_DENIED, OsOperation::kLibraryLoad, err::kDllLoadError},
    {ERROR_FILENAME_EXCED_RANGE, OsOperation::kLibraryLoad, err::kDllLoadError},
    {ERROR_BAD_EXE_FORMAT, OsOperation::kLibraryLoad, err::kDllLoadError},
};

// A number of the run-time carries its catalogue text and the component's
// name; the system's own code its message alone, whatever an earlier call
// left on the thread.
TEST(Win32KitOsError, EachErrorIsTheNumberItsOperationReportsWithItsText) {
  ComApartment apartment;
  for (const OsErrorCase& c : kOsErrorCases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error << " in the " << Named(c.operation));
    LeaveStaleErrorInfo();
    const FailureDetails failure = kdr::win32::OsFailure(c.error, c.operation);
    EXPECT_EQ(failure.number, c.number);
    const bool runTimes = c.number > 0;
    EXPECT_EQ(failure.description, runTimes ? std::wstring(err::Text(c.number)) : kdr::win32::SystemMessage(c.number));
    EXPECT_EQ(failure.source, runTimes ? kComponentSource : L"");
    EXPECT_EQ(failure.helpFile, L"");
  }
  ::SetErrorInfo(0, nullptr);
}

// ---- Case beyond ASCII -----------------------------------------------------------------

// The letters whose case the component maps itself (Latin-1 and Latin
// Extended-A, modern Greek, basic Cyrillic, full-width Latin); elsewhere it
// leaves a character alone, and where it maps one it must agree with the
// platform.
bool InMappedBlock(wchar_t c) {
  const auto u = static_cast<unsigned>(c);
  return (u >= 0x80 && u <= 0x17F) || (u >= 0x386 && u <= 0x3CE) || (u >= 0x400 && u <= 0x45F) ||
         (u >= 0xFF21 && u <= 0xFF5A);
}

std::string Hex(unsigned u) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", u);
  return text;
}

TEST(Win32KitCase, EveryCharacterOfThePlaneFoldsAsThePlatformFoldsIt) {
  std::string upperWrong, lowerWrong, equalWrong;
  auto note = [](std::string& list, unsigned u, unsigned ours, unsigned theirs) {
    if (list.size() < 400) list += Hex(u) + "->" + Hex(ours) + " (platform " + Hex(theirs) + ") ";
  };
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const auto c = static_cast<wchar_t>(u);
    wchar_t upper = c, lower = c;
    ::CharUpperBuffW(&upper, 1);
    ::CharLowerBuffW(&lower, 1);
    const bool mapped = InMappedBlock(c);
    const wchar_t ourUpper = UpperChar(c), ourLower = LowerChar(c);
    if ((mapped || ourUpper != c) && ourUpper != upper) note(upperWrong, u, ourUpper, upper);
    if ((mapped || ourLower != c) && ourLower != lower) note(lowerWrong, u, ourLower, lower);
    // The two roots' comparison and the tree's keys: a name in either case
    // is the same name.
    if (mapped) {
      const std::wstring_view one(&c, 1), other(&upper, 1);
      const bool same = ::CompareStringOrdinal(one.data(), 1, other.data(), 1, TRUE) == CSTR_EQUAL;
      if (EqualsNoCase(one, other) != same) note(equalWrong, u, EqualsNoCase(one, other), same);
    }
  }
  EXPECT_EQ(upperWrong, "");
  EXPECT_EQ(lowerWrong, "");
  EXPECT_EQ(equalWrong, "");
}

}  // namespace
}  // namespace kdr::test::win32
