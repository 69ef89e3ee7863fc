// The Windows adapters of the host ports against in-process doubles of the
// host pieces: member ids, argument kinds, events, failures.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"
#include "base/win32/Handle.h"
#include "host/win32/Win32Host.h"
#include "tests/win32/doubles/ControlDoubles.h"
#include "tests/win32/doubles/ForeignDoubles.h"
#include "tests/win32/doubles/HostDoubles.h"
#include "tests/win32/doubles/Registration.h"
#include "tests/win32/support/RegistrySnapshot.h"
#include "tests/win32/support/WinTestSupport.h"
#include "base/win32/ThisModule.h"

namespace kdr::test::win32 {
namespace {

using host::win32::CommandDispatch;
using host::win32::Win32HostPlatform;
using host::win32::WrapHostApplication;
using host::win32::WrapHostCommand;
using kdr::win32::Bstr;
using winsupport::ClassAnswers;

// The doubles, the foreign controls and the creation cases go through these two programmatic ids.
// The adapter finds its class through the id, so a double registered under the same text takes the
// place of the control.
constexpr wchar_t kControlProgId[] = L"TXQComndLib.zuCommand";
constexpr wchar_t kWalkerProgId[] = L"kdrDirWalk412.DirWalk";

// The failure body throws; a test fails if it throws none.
template <class Body>
FailureDetails FailureOf(Body&& body) {
  // Only Failure is caught, so an exception of another type leaves this function and ends the test
  // through the framework.
  try {
    body();
  } catch (const Failure& failure) {
    return failure.details();
  }
  // ADD_FAILURE marks the test failed without leaving it. The caller then compares default
  // details, so a second, misleading mismatch can follow this message.
  ADD_FAILURE() << "no kdr::Failure was thrown";
  return {};
}

// Checks one recorded IDispatch call: member id, invocation flags, argument kinds and named
// arguments. The kinds are listed with the first declared argument first, as in Documents.Add,
// where index 0 is the path.
void ExpectInvoke(const InvokeRecord& call, DISPID id, WORD flags, const std::vector<VARTYPE>& kinds) {
  EXPECT_EQ(call.id, id);
  if (flags == DISPATCH_PROPERTYGET) {
    // A property get may be combined with DISPATCH_METHOD, as Automation clients commonly do, so
    // only the get bit must be set and both put bits clear. Flags 3 (method and get) pass; flags 6
    // (get and put) fail on the second check.
    EXPECT_NE(call.flags & DISPATCH_PROPERTYGET, 0) << "flags " << call.flags;
    EXPECT_EQ(call.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF), 0) << "flags " << call.flags;
  } else {
    EXPECT_EQ(call.flags, flags);
  }
  EXPECT_EQ(call.kinds, kinds);
  // Automation needs the new value of a property put, by value or by reference, to be named
  // DISPID_PROPERTYPUT. A get or a method call must carry no named argument, so the expected list
  // is empty for those.
  const bool put = flags == DISPATCH_PROPERTYPUT || flags == DISPATCH_PROPERTYPUTREF;
  EXPECT_EQ(call.named, put ? std::vector<DISPID>{DISPID_PROPERTYPUT} : std::vector<DISPID>{});
}

// Builds a fault with fixed source, text, help file and help context, which the failure tests
// compare word for word. Changing one of them here means changing those expectations too. A
// non-zero wCode stands for the 16-bit form of an error, in which hr is left 0.
HostFault Fault(HostFault::Kind kind, HRESULT hr, WORD wCode = 0) {
  return HostFault{kind, hr, wCode, L"HostApp", L"The host refused", L"C:\\Host\\host.chm", 4711};
}

// Asks only whether the registry maps the programmatic id to a class id. A positive answer does
// not mean an object can be created, which is why the tests by programmatic id also ask
// ClassAnswers.
bool ProgIdKnown(const wchar_t* progId) {
  CLSID clsid{};
  return SUCCEEDED(::CLSIDFromProgID(progId, &clsid));
}

// Members are built in order and destroyed in reverse, so the apartment is there before the
// platform and outlives it. Members of derived fixtures are destroyed before both, which lets
// registrations and interface pointers go while the apartment still stands.
class Win32HostTest : public ::testing::Test {
 protected:
  ComApartment apartment;
  Win32HostPlatform platform;
};

// ---- The contract in the type libraries -------------------------------------------

struct ContractMember {
  // One member as the adapters expect it. At least one of id and slot is given in the table below;
  // an empty one is not checked, while the name and the invocation kind must be found either way.
  TypeLibrary library;
  const IID* iid;
  const wchar_t* name;
  INVOKEKIND kind;
  std::optional<DISPID> id;  // the contract's member id, where it gives one
  std::optional<int> slot;   // the table slot (7 is the first own operation), where it gives one
};

class Win32HostContract : public Win32HostTest, public ::testing::WithParamInterface<ContractMember> {};

// The adapters call by these ids and slots; the libraries the doubles and any
// other host serve must agree.
TEST_P(Win32HostContract, TypeLibraryHasTheContractsIdAndPosition) {
  const ContractMember& m = GetParam();
  const auto info = InterfaceInfo(m.library, *m.iid);
  // GetIDsOfNames takes a non-const name pointer although it only reads the text, hence the cast.
  auto* name = const_cast<LPOLESTR>(m.name);
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK);
  // The id is compared only where the contract fixes it, but it is looked up regardless, because
  // the search below matches functions by it.
  if (m.id) {
    EXPECT_EQ(id, *m.id);
  }
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  // The holder is a temporary that hands the attributes back at the end of this statement. The
  // count is therefore copied out here, and the attributes pointer must not be used afterwards.
  const UINT functions = kdr::win32::UniqueTypeAttr(attributes, info.Get()).get()->cFuncs;
  bool found = false;
  for (UINT i = 0; i < functions && !found; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
    // Gives the description back at the end of each turn, and also when an assertion leaves the
    // test early.
    const kdr::win32::UniqueFuncDesc held(function, info.Get());
    // The accessors of one property share a member id, so the id alone is not enough. Member 1 of
    // the command control, for example, is both read and set by reference, and only invkind tells
    // the two apart.
    if (function->memid == id && function->invkind == m.kind) {
      found = true;
      if (m.slot) {
        // oVft is a byte offset into the method table. Dividing by the pointer size gives the
        // slot: offset 88 with 8-byte pointers, or 44 with 4-byte pointers, is slot 11.
        EXPECT_EQ(function->oVft / static_cast<SHORT>(sizeof(void*)), *m.slot);
      }
    }
  }
  // Fails when the name exists but not with the expected kind, for instance a property that can be
  // read but not put.
  EXPECT_TRUE(found);
}

constexpr auto kGet = INVOKE_PROPERTYGET;
constexpr auto kPut = INVOKE_PROPERTYPUT;
constexpr auto kPutRef = INVOKE_PROPERTYPUTREF;
constexpr auto kCall = INVOKE_FUNC;
constexpr auto kHost = TypeLibrary::HostPlatform;

// The three services are listed by slot because the adapters call them through the method table,
// where only the position counts. The host objects, the controls and the events are listed by id
// because they are reached through IDispatch::Invoke.
INSTANTIATE_TEST_SUITE_P(
    Win32Host, Win32HostContract,
    ::testing::Values(
        ContractMember{kHost, &IID_IErrorReporter, L"ReportError", kCall, std::nullopt, 11},
        ContractMember{kHost, &IID_IApplicationProvider, L"CurrentApplication", kCall, std::nullopt, 32},
        ContractMember{kHost, &IID_IResourceLibraryLocator, L"BaseName", kPut, std::nullopt, 8},
        ContractMember{kHost, &IID_IResourceLibraryLocator, L"LibraryFileName", kGet, std::nullopt, 9},
        ContractMember{kHost, &IID_IResourceLibraryLocator, L"LibraryFolder", kPut, std::nullopt, 11},
        ContractMember{kHost, &IID_IHostCommand, L"QORApplication", kGet, 1, std::nullopt},
        ContractMember{kHost, &IID_IHostApplication, L"DialogDismissed", kPut, 30, std::nullopt},
        ContractMember{kHost, &IID_IHostApplication, L"FollowUpObject", kGet, 40, std::nullopt},
        ContractMember{kHost, &IID_IHostApplication, L"Documents", kGet, 43, std::nullopt},
        ContractMember{kHost, &IID_IHostApplication, L"ApplicationKeyName", kGet, 104, std::nullopt},
        ContractMember{kHost, &IID_IHostApplication, L"PrimaryTemplatePath", kGet, 117, std::nullopt},
        ContractMember{kHost, &IID_IHostApplication, L"hwnd", kGet, -515, std::nullopt},
        ContractMember{kHost, &IID_IHostDocuments, L"Add", kCall, 4, std::nullopt},
        ContractMember{kHost, &IID_IHostFollowUp, L"FollowUp", kCall, 32, std::nullopt},
        ContractMember{TypeLibrary::TXQComndLib, &IID__zuCommand, L"Command", kPutRef, 1, std::nullopt},
        ContractMember{TypeLibrary::TXQComndLib, &IID__zuCommand, L"Finished", kPut, 3, std::nullopt},
        ContractMember{TypeLibrary::TXQComndLib, &DIID___zuCommand, L"Initialize", kCall, 1, std::nullopt},
        ContractMember{TypeLibrary::TXQComndLib, &DIID___zuCommand, L"Terminate", kCall, 4, std::nullopt},
        ContractMember{TypeLibrary::kdrDirWalk412, &IID__DirWalk, L"Recursive", kPut, 0x68030000, std::nullopt},
        ContractMember{TypeLibrary::kdrDirWalk412, &IID__DirWalk, L"WalkLimit", kPut, 0x68030001, std::nullopt},
        ContractMember{TypeLibrary::kdrDirWalk412, &IID__DirWalk, L"Walk", kCall, 0x60030004, std::nullopt},
        ContractMember{TypeLibrary::kdrDirWalk412, &DIID___DirWalk, L"ItemFound", kCall, 1, std::nullopt}),
    [](const ::testing::TestParamInfo<ContractMember>& param) {
      // Test names must be unique within a suite. The index keeps them so even if two interfaces
      // come to share a member name; the first entry becomes ReportError_0.
      return ToUtf8(param.param.name) + "_" + std::to_string(param.index);
    });

// ---- The platform's services -----------------------------------------------------------

class Win32HostServices : public Win32HostTest {
 protected:
  // The registrations last as long as the fixture, so they are in place before the test body asks
  // the platform for a service.
  RegisteredDouble<ErrorReporterDouble> reporters{CLSID_ErrorReporter};
  RegisteredDouble<ResourceLibraryLocatorDouble> locators{CLSID_ResourceLibraryLocator};
  // A single provider is kept here so that a test can register an application on the very object
  // the adapter talks to. It must be declared before the registration, whose factory hands it out.
  ComPtr<ApplicationProviderDouble> theProvider = Make<ApplicationProviderDouble>();
  RegisteredDouble<ApplicationProviderDouble> providers{CLSID_ApplicationProvider, nullptr,
                                                        [this] { return theProvider; }};
};

// ReportError goes through the method table, so nine arguments in the wrong order would still
// arrive, only mixed up. Distinct values such as 74 for the help context and 1001 for the number
// expose a swap.
TEST_F(Win32HostServices, ReportErrorPassesTheNineArgumentsInOrderThroughTheTable) {
  auto reporter = platform.CreateErrorReporter();
  // Last() gives the object made most recently, so it can be used only after the platform has
  // created the service.
  auto* service = reporters.Last();
  ASSERT_TRUE(service);
  service->scribble = true;  // what it writes back must be freed, not read

  reporter->ReportError(L"HostApp", L"Bad template", L"C:\\Host\\host.chm", 74, 1001,
                        L"kdrFileNew.FFileNew cmdOK_Click", 48, 0, false);
  // The second call passes empty texts and zeros, which must arrive as empty values and not stop
  // the report.
  reporter->ReportError(L"", L"", L"", 0, 0, L"kdrFileNew.CFileNew Class_Initialize", 48, 0, false);

  ASSERT_EQ(service->reports.size(), 2u);
  const auto& r = service->reports[0];
  EXPECT_EQ(r.source, L"HostApp");
  EXPECT_EQ(r.description, L"Bad template");
  EXPECT_EQ(r.helpFile, L"C:\\Host\\host.chm");
  EXPECT_EQ(r.helpContext, 74);
  EXPECT_EQ(r.number, 1001);
  EXPECT_EQ(r.location, L"kdrFileNew.FFileNew cmdOK_Click");
  EXPECT_EQ(r.style, 48);
  EXPECT_EQ(r.reserved, 0);
  // A C++ false has to cross as VARIANT_FALSE, the 16-bit Automation boolean.
  EXPECT_EQ(r.modal, VARIANT_FALSE);
  EXPECT_EQ(service->reports[1].location, L"kdrFileNew.CFileNew Class_Initialize");
  EXPECT_EQ(service->reports[1].helpFile, L"");
  EXPECT_TRUE(service->invokes.empty()) << "ReportError must be called through the interface";
  EXPECT_TRUE(service->Asked(IID_IErrorReporter));

  // The service must outlive the adapter here so that its count can be read. One count remains
  // once the adapter has let go; a higher number would mean that the adapter leaked a reference.
  reporter.reset();
  EXPECT_EQ(service->References(), 1u) << "the adapter keeps no count after it goes";
}

TEST_F(Win32HostServices, ReportErrorFailureBecomesFailureWithTheServicesDetails) {
  const auto reporter = platform.CreateErrorReporter();
  // Faults are keyed by member name. The service has to exist first, so the fault is set after
  // CreateErrorReporter.
  reporters.Last()->faults[L"ReportError"] = Fault(HostFault::Kind::ErrorInfo, static_cast<HRESULT>(0x80040201));
  const auto details = FailureOf([&] { reporter->ReportError(L"s", L"d", L"h", 1, 2, L"l", 48, 0, false); });
  // Compares the whole record at once: number, source, description, help file and help context
  // must all come from the service's error information.
  EXPECT_EQ(details, (FailureDetails{static_cast<std::int32_t>(0x80040201), L"HostApp", L"The host refused",
                                     L"C:\\Host\\host.chm", 4711}));
}

TEST_F(Win32HostServices, LocatorSetsAndReadsThroughItsInterface) {
  auto locator = platform.CreateResourceLibraryLocator();
  auto* service = locators.Last();
  ASSERT_TRUE(service);
  // The double answers this prepared name whatever is put into it. The test therefore shows that
  // the puts arrive and that the read is handed back, not how a real locator combines folder and
  // base name.
  service->libraryFileName = L"C:\\Host\\kdrFileNew_1033.dll";

  locator->SetBaseName(L"kdrFileNew_");
  locator->SetLibraryFolder(L"C:\\Host\\");
  EXPECT_EQ(locator->LibraryFileName(), L"C:\\Host\\kdrFileNew_1033.dll");

  EXPECT_EQ(service->baseNamePuts, std::vector<std::wstring>{L"kdrFileNew_"});
  EXPECT_EQ(service->libraryFolderPuts, std::vector<std::wstring>{L"C:\\Host\\"});
  EXPECT_TRUE(service->invokes.empty()) << "the locator is called through its interface";

  // The fault is set only after the good read, so the same adapter is seen to work first and then
  // to report the error of a later call.
  service->faults[L"LibraryFileName"] = Fault(HostFault::Kind::ErrorInfo, E_ACCESSDENIED);
  const auto details = FailureOf([&] { locator->LibraryFileName(); });
  EXPECT_EQ(details.number, static_cast<std::int32_t>(E_ACCESSDENIED));
  EXPECT_EQ(details.description, L"The host refused");
}

TEST_F(Win32HostServices, ProviderAnswersTheCurrentApplicationOrNone) {
  const auto provider = platform.CreateApplicationProvider();
  // Having no current application is a normal answer and comes back as null, not as a failure.
  EXPECT_EQ(provider->CurrentApplication(), nullptr);

  const auto application = Make<HostApplicationDouble>();
  application->applicationKeyName = L"Vorlane.Draw";
  // The application is registered after the adapter was created and has already answered null. The
  // next call must see it, so the adapter may not keep its earlier answer.
  ASSERT_EQ(theProvider->RegisterApplication(application.Get()), S_OK);
  const auto current = provider->CurrentApplication();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->ApplicationKeyName(), L"Vorlane.Draw");

  // Two calls were made on the adapter and two reached the service, which confirms that the
  // adapter asks again each time.
  EXPECT_EQ(theProvider->currentApplicationCalls, 2);
  EXPECT_TRUE(theProvider->invokes.empty()) << "CurrentApplication is called through the interface";

  // The fault comes after the call count was checked, because this third call would otherwise
  // change it.
  theProvider->faults[L"CurrentApplication"] = Fault(HostFault::Kind::ErrorInfo, E_UNEXPECTED);
  EXPECT_EQ(FailureOf([&] { provider->CurrentApplication(); }).source, L"HostApp");
}

// ---- Creation failures ---------------------------------------------------------------

struct CreationCase {
  // One object the platform can create, with what is needed to register or miss it. The name
  // becomes the last part of the test name.
  const char* name;
  const CLSID* clsid;
  const wchar_t* progId;  // null for the services, created by class id
  // Takes both event receivers so that one signature serves the services, which use neither, and
  // the two controls, which use one each.
  std::function<void(Win32HostPlatform&, host::CommandEvents&, host::WalkerEvents&)> create;
};

// Creating a control needs a receiver even when the test expects creation to fail. This one
// ignores what it gets.
struct NoCommandEvents final : host::CommandEvents {
  void zuCommand1_Initialize() override {}
  void zuCommand1_Activate() override {}
  void zuCommand1_Deactivate() override {}
  void zuCommand1_Terminate() override {}
};

struct NoWalkerEvents final : host::WalkerEvents {
  void DirWalk1_ItemFound(const std::wstring&, const std::wstring&, const std::wstring&) override {}
};

class Win32HostCreation : public Win32HostTest, public ::testing::WithParamInterface<CreationCase> {
 protected:
  NoCommandEvents commandEvents;
  NoWalkerEvents walkerEvents;
  // Runs the case's own creation call with the fixture's receivers, which outlive whatever the
  // call returns.
  void Create() { GetParam().create(platform, commandEvents, walkerEvents); }
};

TEST_P(Win32HostCreation, NotRegisteredThrowsCannotCreateObject) {
  const auto& c = GetParam();
  // The number expected below holds only where nothing is registered. Controls are looked up by
  // programmatic id and services by class id, so the check follows the same route, and a machine
  // with the real piece skips the case.
  if (c.progId ? ProgIdKnown(c.progId) : ClassAnswers(*c.clsid)) GTEST_SKIP() << "a real piece is registered here";
  const auto details = FailureOf([&] { Create(); });
  EXPECT_EQ(details.number, err::kCannotCreateObject);
}

// Only a missing registration becomes the general "cannot create object" number. A class that is
// found but fails to make its object must keep its own code, so that the caller can tell running
// out of memory from not being installed.
TEST_P(Win32HostCreation, OtherCreationFailureKeepsItsHresult) {
  const auto& c = GetParam();
  // Controls need their programmatic id mapped to the class first, or creation would stop at the
  // lookup and never reach the failing class. Services have no such id and leave this empty.
  std::unique_ptr<ScopedProgId> progId = c.progId ? std::make_unique<ScopedProgId>(c.progId, *c.clsid) : nullptr;
  // The factory answers E_FAIL while failCreation is E_OUTOFMEMORY. The two differ, so the number
  // checked below shows which of them reached the caller.
  ClassRegistration failing(*c.clsid, [](REFIID, void**) { return E_FAIL; });
  failing.failCreation = E_OUTOFMEMORY;
  EXPECT_EQ(FailureOf([&] { Create(); }).number, static_cast<std::int32_t>(E_OUTOFMEMORY));
  // One attempt is expected: a failed creation must not be retried.
  EXPECT_EQ(failing.creations, 1);
}

// Kept as a named constant, like the walker's below, because two suites use the same case.
const CreationCase kCommandControlCreation{
    "CommandControl", &CLSID_zuCommand, kControlProgId,
    [](Win32HostPlatform& p, host::CommandEvents& e, host::WalkerEvents&) { p.CreateCommandControl(e, 0); }};
const CreationCase kDirWalkerCreation{
    "DirWalker", &CLSID_DirWalk, kWalkerProgId,
    [](Win32HostPlatform& p, host::CommandEvents&, host::WalkerEvents& e) { p.CreateDirWalker(e, 0); }};

INSTANTIATE_TEST_SUITE_P(
    Win32Host, Win32HostCreation,
    ::testing::Values(CreationCase{"ErrorReporter", &CLSID_ErrorReporter, nullptr,
                                   [](Win32HostPlatform& p, host::CommandEvents&, host::WalkerEvents&) {
                                     p.CreateErrorReporter();
                                   }},
                      CreationCase{"ApplicationProvider", &CLSID_ApplicationProvider, nullptr,
                                   [](Win32HostPlatform& p, host::CommandEvents&, host::WalkerEvents&) {
                                     p.CreateApplicationProvider();
                                   }},
                      CreationCase{"ResourceLibraryLocator", &CLSID_ResourceLibraryLocator, nullptr,
                                   [](Win32HostPlatform& p, host::CommandEvents&, host::WalkerEvents&) {
                                     p.CreateResourceLibraryLocator();
                                   }},
                      kCommandControlCreation, kDirWalkerCreation),
    [](const ::testing::TestParamInfo<CreationCase>& param) { return std::string(param.param.name); });

// A separate fixture type so that its test runs only for the two cases that have a programmatic
// id. The service cases hold null there, which cannot be registered or looked up.
class Win32HostCreationByProgId : public Win32HostCreation {};

TEST_P(Win32HostCreationByProgId, ProgIdWithoutItsClassThrowsCannotCreateObject) {
  const auto& c = GetParam();
  // Both halves are checked because the test adds a programmatic id itself and relies on the class
  // behind it being absent.
  if (ProgIdKnown(c.progId) || ClassAnswers(*c.clsid)) GTEST_SKIP() << "a real piece is registered here";
  {
    // The block limits the life of the registered id so that its removal can be checked
    // afterwards.
    ScopedProgId progId(c.progId, *c.clsid);
    // Confirms that the lookup now succeeds, so the failure on the next line comes from the
    // missing class and not from a missing id. Both situations give the caller the same number.
    EXPECT_TRUE(ProgIdKnown(c.progId));
    EXPECT_EQ(FailureOf([&] { Create(); }).number, err::kCannotCreateObject);
  }
  // The removal matters to the other tests as well: an id left behind would make
  // NotRegisteredThrowsCannotCreateObject skip its case.
  EXPECT_FALSE(ProgIdKnown(c.progId)) << "the test's programmatic id is removed after it";
}

INSTANTIATE_TEST_SUITE_P(Win32Host, Win32HostCreationByProgId,
                         ::testing::Values(kCommandControlCreation, kDirWalkerCreation),
                         [](const ::testing::TestParamInfo<CreationCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- The host's objects ---------------------------------------------------------------

class Win32HostObjects : public Win32HostTest {
 protected:
  // The tests reach the other doubles from this one: command to application, then to its documents
  // and its follow-up object.
  ComPtr<HostCommandDouble> command = Make<HostCommandDouble>();
  // The static_cast is valid only while the command still holds the double it was made with. Tests
  // that replace or reset an object in the chain must not use the accessor for it afterwards; the
  // same holds for the two below.
  HostApplicationDouble& app() { return *static_cast<HostApplicationDouble*>(command->application.Get()); }
  HostDocumentsDouble& documents() { return *static_cast<HostDocumentsDouble*>(app().documents.Get()); }
  HostFollowUpDouble& followUp() { return *static_cast<HostFollowUpDouble*>(app().followUp.Get()); }
  // Gets an application adapter by way of a command wrapper that is gone when this returns, so the
  // result has to stand on its own.
  std::shared_ptr<host::HostApplication> Application() {
    auto application = WrapHostCommand(command.Get())->QORApplication();
    // Throwing ends the test here. A null pointer would be dereferenced by the callers, which do
    // not check the result.
    if (!application) throw std::logic_error("no application");
    return application;
  }
};

TEST_F(Win32HostObjects, QORApplicationIsReadByNameAndNothingElseIsAskedOfTheCommand) {
  const auto hostCommand = WrapHostCommand(command.Get());
  const auto application = hostCommand->QORApplication();
  ASSERT_NE(application, nullptr);

  // The command is reached through IDispatch alone. The adapter must not even ask for the typed
  // interface, and may look up no name but this one.
  EXPECT_FALSE(command->Asked(IID_IHostCommand));
  EXPECT_EQ(command->namesAsked, std::vector<std::wstring>{L"QORApplication"});
  ASSERT_EQ(command->invokes.size(), 1u);
  ExpectInvoke(command->invokes[0], 1, DISPATCH_PROPERTYGET, {});
  // The application is different from the command: it is asked for its typed interface before its
  // members are used.
  EXPECT_TRUE(app().Asked(IID_IHostApplication));
  EXPECT_EQ(application->ApplicationKeyName(), L"Test.Application");
}

TEST_F(Win32HostObjects, EmptyQORApplicationIsNull) {
  // An empty application property gives null, in contrast to empty Documents and FollowUpObject
  // properties, which raise kObjectNotSet in the missing-object cases below.
  command->application.Reset();
  EXPECT_EQ(WrapHostCommand(command.Get())->QORApplication(), nullptr);
}

TEST_F(Win32HostObjects, CommandWrapHandsOnTheObjectItWasGiven) {
  // Wrapping a null pointer gives null, so a caller can pass on an empty property without testing
  // it first.
  EXPECT_EQ(WrapHostCommand(nullptr), nullptr);
  EXPECT_EQ(WrapHostApplication(nullptr), nullptr);
  const auto hostCommand = WrapHostCommand(command.Get());
  // The wrapper must give back the identical pointer, because SetCommand hands this pointer to the
  // control.
  EXPECT_EQ(CommandDispatch(*hostCommand), static_cast<IDispatch*>(command.Get()));
  EXPECT_TRUE(command->invokes.empty()) << "wrapping calls nothing";

  // A command of some other implementation has no dispatch object behind it, so null comes back.
  // SetCommand turns that case into a type mismatch.
  struct OtherCommand final : host::HostCommand {
    std::shared_ptr<host::HostApplication> QORApplication() override { return nullptr; }
  } other;
  EXPECT_EQ(CommandDispatch(other), nullptr);
}

struct ApplicationCase {
  // One application member with the call to make and the Invoke expected from it. Results are
  // compared as text so that strings, numbers and puts without a result fit into one table.
  const char* name;
  std::function<std::wstring(host::HostApplication&)> call;
  DISPID id;
  WORD flags;
  std::vector<VARTYPE> kinds;
  std::wstring result;     // what the call returns, as text
  std::wstring nameAsked;  // for members reached by name
};

class Win32HostApplication : public Win32HostObjects, public ::testing::WithParamInterface<ApplicationCase> {};

TEST_P(Win32HostApplication, MemberUsesItsIdAndArgumentKinds) {
  const auto& c = GetParam();
  // These values are set before the adapter exists and must come back through the calls: the
  // window handle 0x00020F0E, for example, is expected as the text 134926.
  app().primaryTemplatePath = L"C:\\Templates\\Draw";
  app().hwnd = 0x00020F0E;
  const auto application = Application();
  // Getting the application may already have left entries in these logs. They are cleared so that
  // exactly one call, made by the member under test, is counted below.
  app().invokes.clear();
  app().namesAsked.clear();

  EXPECT_EQ(c.call(*application), c.result);

  ASSERT_EQ(app().invokes.size(), 1u);
  ExpectInvoke(app().invokes[0], c.id, c.flags, c.kinds);
  // An empty nameAsked means that the member must be called by its fixed id with no name lookup at
  // all. Of these cases only hwnd is looked up by name.
  EXPECT_EQ(app().namesAsked, c.nameAsked.empty() ? std::vector<std::wstring>{} : std::vector{c.nameAsked});
}

INSTANTIATE_TEST_SUITE_P(
    Win32Host, Win32HostApplication,
    ::testing::Values(ApplicationCase{"ApplicationKeyName",
                                      [](host::HostApplication& a) { return a.ApplicationKeyName(); },
                                      104,
                                      DISPATCH_PROPERTYGET,
                                      {},
                                      L"Test.Application",
                                      L""},
                      ApplicationCase{"PrimaryTemplatePath",
                                      [](host::HostApplication& a) { return a.PrimaryTemplatePath(); },
                                      117,
                                      DISPATCH_PROPERTYGET,
                                      {},
                                      L"C:\\Templates\\Draw",
                                      L""},
                      ApplicationCase{"hwnd",
                                      [](host::HostApplication& a) { return std::to_wstring(a.Hwnd()); },
                                      -515,
                                      DISPATCH_PROPERTYGET,
                                      {},
                                      std::to_wstring(0x00020F0E),
                                      L"hwnd"},
                      ApplicationCase{"DialogDismissed",
                                      [](host::HostApplication& a) {
                                        // A put returns nothing, so the case answers an empty text
                                        // to match its empty expected result. The value itself is
                                        // checked in DialogDismissedPutsTheAutomationBoolean.
                                        a.SetDialogDismissed(true);
                                        return std::wstring();
                                      },
                                      30,
                                      DISPATCH_PROPERTYPUT,
                                      {VT_BOOL},
                                      L"",
                                      L""}),
    [](const ::testing::TestParamInfo<ApplicationCase>& param) { return std::string(param.param.name); });

// MemberUsesItsIdAndArgumentKinds sees only that a boolean was passed. This test looks at its
// value for both true and false.
TEST_F(Win32HostObjects, DialogDismissedPutsTheAutomationBoolean) {
  const auto application = Application();
  application->SetDialogDismissed(true);
  application->SetDialogDismissed(false);
  EXPECT_EQ(app().dialogDismissedPuts, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE}));
  ASSERT_EQ(app().invokes.back().values.size(), 1u);
  EXPECT_EQ(app().invokes.back().values[0]->boolVal, VARIANT_FALSE);
  // VARIANT_TRUE is -1, with all 16 bits set. A C++ true copied over as 1 would fail here, though
  // many receivers would take it for true.
  EXPECT_EQ(app().invokes[app().invokes.size() - 2].values[0]->boolVal, -1);
}

TEST_F(Win32HostObjects, DocumentsAddGetsThePathAndAnArgumentNotSupplied) {
  const auto application = Application();
  const auto docs = application->Documents();
  ASSERT_NE(docs, nullptr);
  // The last recorded call is used because fetching the application may have made calls before it.
  ExpectInvoke(app().invokes.back(), 43, DISPATCH_PROPERTYGET, {});
  EXPECT_TRUE(documents().Asked(IID_IHostDocuments));

  docs->Add(L"C:\\Templates\\Draw\\Letter.kdr");

  ASSERT_EQ(documents().invokes.size(), 1u);
  const auto& call = documents().invokes[0];
  // Both arguments are passed by position. The second is optional, and Automation marks an
  // optional argument that was left out with an error value, DISP_E_PARAMNOTFOUND, rather than
  // with an empty one or a shorter list.
  ExpectInvoke(call, 4, DISPATCH_METHOD, {VT_BSTR, VT_ERROR});
  EXPECT_EQ(call.values[0].Text(), L"C:\\Templates\\Draw\\Letter.kdr");
  EXPECT_EQ(call.values[1]->scode, DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(documents().templates, std::vector<std::wstring>{L"C:\\Templates\\Draw\\Letter.kdr"});
  ASSERT_EQ(documents().options.size(), 1u);
  EXPECT_EQ(documents().options[0]->vt, VT_ERROR);
  // Add returns the new document to the adapter, which has no use for it. The one count left is
  // the documents double's own, so a forgotten release would show as 2.
  auto* document = static_cast<HostDocumentDouble*>(documents().document.Get());
  EXPECT_EQ(document->References(), 1u) << "the new document is released";
}

TEST_F(Win32HostObjects, FollowUpIsMember32WithoutArguments) {
  const auto application = Application();
  const auto follow = application->FollowUpObject();
  ASSERT_NE(follow, nullptr);
  // Reading the property and calling the method are two steps on two objects: member 40 on the
  // application, then member 32 on the object it returned.
  ExpectInvoke(app().invokes.back(), 40, DISPATCH_PROPERTYGET, {});
  EXPECT_TRUE(followUp().Asked(IID_IHostFollowUp));

  follow->FollowUp();

  ASSERT_EQ(followUp().invokes.size(), 1u);
  ExpectInvoke(followUp().invokes[0], 32, DISPATCH_METHOD, {});
  EXPECT_EQ(followUp().followUps, 1);
}

// Runs through the whole chain and then checks that the doubles are back to one count each. These
// counts belong to the fixture, for the command, and to the parent double for the others.
TEST_F(Win32HostObjects, AdaptersHoldTheirObjectsOnlyWhileTheyLive) {
  {
    // The block destroys the application adapter. The adapters for documents and follow-up are
    // temporaries and go at the end of their own statements.
    const auto application = Application();
    application->Documents()->Add(L"C:\\a.kdr");
    application->FollowUpObject()->FollowUp();
  }
  EXPECT_EQ(command->References(), 1u);
  EXPECT_EQ(app().References(), 1u);
  EXPECT_EQ(documents().References(), 1u);
  EXPECT_EQ(followUp().References(), 1u);
}

// ---- Missing interfaces and empty objects ----------------------------------------------

struct MissingCase {
  const char* name;
  // Runs before the command is wrapped and changes the chain: an object of the wrong kind, or
  // none.
  std::function<void(HostCommandDouble&)> arrange;
  std::function<void(host::HostCommand&)> call;
  std::int32_t number;
};

class Win32HostMissing : public Win32HostObjects, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(Win32HostMissing, FailsWithItsNumber) {
  const auto& c = GetParam();
  // The arrangement comes first, so the adapter meets the altered chain from its first call.
  c.arrange(*command.Get());
  const auto hostCommand = WrapHostCommand(command.Get());
  EXPECT_EQ(FailureOf([&] { c.call(*hostCommand); }).number, c.number);
}

// A free function doing what the fixture's app() does, because the lambdas in the parameter tables
// have no fixture to call. The same condition holds: the command must still have its original
// application double.
HostApplicationDouble& AppOf(HostCommandDouble& command) {
  return *static_cast<HostApplicationDouble*>(command.application.Get());
}

// A wrong object fails when the member is called, as it has no such member; an absent object fails
// already when the property is read. The two kinds therefore give different numbers.
INSTANTIATE_TEST_SUITE_P(
    Win32Host, Win32HostMissing,
    ::testing::Values(
        // An object of another kind is reached through its IDispatch all the
        // same: the member it lacks is what fails.
        MissingCase{"ApplicationThatIsAnotherObject",
                    [](HostCommandDouble& c) { c.application = Make<HostFollowUpDouble>(); },
                    [](host::HostCommand& c) { c.QORApplication()->ApplicationKeyName(); }, err::kNotSupported},
        MissingCase{"FollowUpThatIsAnotherObject",
                    [](HostCommandDouble& c) { AppOf(c).followUp = Make<HostDocumentDouble>(); },
                    [](host::HostCommand& c) { c.QORApplication()->FollowUpObject()->FollowUp(); }, err::kNotSupported},
        MissingCase{"EmptyDocuments", [](HostCommandDouble& c) { AppOf(c).documents.Reset(); },
                    [](host::HostCommand& c) { c.QORApplication()->Documents(); }, err::kObjectNotSet},
        MissingCase{"EmptyFollowUp", [](HostCommandDouble& c) { AppOf(c).followUp.Reset(); },
                    [](host::HostCommand& c) { c.QORApplication()->FollowUpObject(); }, err::kObjectNotSet}),
    [](const ::testing::TestParamInfo<MissingCase>& param) { return std::string(param.param.name); });

// Objects that answer none of the contract's interfaces are called through
// their IDispatch, by the same member ids.
TEST_F(Win32HostObjects, ObjectsWithoutTheirInterfacesAreCalledThroughTheirDispatch) {
  // The four doubles now refuse their typed interface but still answer IDispatch, so the same
  // calls have to work by another route.
  command->hideInterface = true;
  app().hideInterface = true;
  documents().hideInterface = true;
  followUp().hideInterface = true;

  const auto application = Application();
  EXPECT_EQ(application->ApplicationKeyName(), L"Test.Application");
  EXPECT_EQ(application->PrimaryTemplatePath(), L"C:\\Templates");
  application->SetDialogDismissed(true);
  application->Documents()->Add(L"C:\\a.kdr");
  application->FollowUpObject()->FollowUp();

  // The effects are read from the doubles, which shows that the members ran and not merely that
  // nothing was thrown.
  EXPECT_EQ(app().dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(documents().templates, std::vector<std::wstring>{L"C:\\a.kdr"});
  EXPECT_EQ(followUp().followUps, 1);
  // The fallback is used only after a refusal: these checks show that the typed interface was
  // asked for.
  EXPECT_TRUE(app().Asked(IID_IHostApplication)) << "the interface is asked for first";
  EXPECT_TRUE(documents().Asked(IID_IHostDocuments));
  EXPECT_TRUE(followUp().Asked(IID_IHostFollowUp));
}

// ---- Failures of host members -----------------------------------------------------------

struct FailureCase {
  const char* name;
  // Tells how the double reports the fault: through error information, through the exception
  // record of Invoke, or by a bare HRESULT.
  HostFault::Kind kind;
  HRESULT hr;
  // Not zero only where the host gives a 16-bit error code in place of an HRESULT.
  WORD wCode;
  const wchar_t* member;
  // Picks the double in the chain that is to fail. It is called with the command so that the
  // target is found at run time, in the objects of the test that is running.
  DoubleState& (*target)(HostCommandDouble&);
  std::function<void(host::HostCommand&)> call;
};

// These four give the failing member's owner as the common DoubleState, so that one line in the
// test can set a fault on whichever double is meant.
DoubleState& CommandState(HostCommandDouble& c) { return c; }
DoubleState& AppState(HostCommandDouble& c) { return AppOf(c); }
DoubleState& DocumentsState(HostCommandDouble& c) {
  return *static_cast<HostDocumentsDouble*>(AppOf(c).documents.Get());
}
DoubleState& FollowUpState(HostCommandDouble& c) { return *static_cast<HostFollowUpDouble*>(AppOf(c).followUp.Get()); }

class Win32HostMemberFailure : public Win32HostObjects, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Win32HostMemberFailure, BecomesFailureWithTheHostsDetails) {
  const auto& c = GetParam();
  // The fault is set before the wrapper is made and names a single member. The calls that lead up
  // to it, such as QORApplication, still succeed.
  c.target(*command.Get()).faults[c.member] = Fault(c.kind, c.hr, c.wCode);
  const auto hostCommand = WrapHostCommand(command.Get());

  const auto details = FailureOf([&] { c.call(*hostCommand); });

  // A 16-bit code wins over the HRESULT. DismissedException16Bit has hr 0 and wCode 1001 and
  // expects 1001. KeyNameException has wCode 0 and expects the full signed value of 0x800A03E9,
  // -2146827287, not its low word 1001.
  const std::int32_t number = c.wCode != 0 ? c.wCode : static_cast<std::int32_t>(c.hr);
  EXPECT_EQ(details.number, number);
  if (c.kind == HostFault::Kind::Hresult) {  // nothing but the HRESULT: the system's text for it
    EXPECT_EQ(details.source, L"");
    // The system's message depends on the language of Windows, so only its presence is checked.
    EXPECT_FALSE(details.description.empty());
    EXPECT_EQ(details.helpFile, L"");
    EXPECT_EQ(details.helpContext, 0);
  } else {
    EXPECT_EQ(details.source, L"HostApp");
    EXPECT_EQ(details.description, L"The host refused");
    EXPECT_EQ(details.helpFile, L"C:\\Host\\host.chm");
    EXPECT_EQ(details.helpContext, 4711);
  }
}

constexpr auto kErrorInfo = HostFault::Kind::ErrorInfo;
constexpr auto kException = HostFault::Kind::Exception;
constexpr auto kHresult = HostFault::Kind::Hresult;
const auto kVbError = static_cast<HRESULT>(0x800A03E9);    // a run-time error 1001 raised by the host
const auto kUserError = static_cast<HRESULT>(0x80040201);  // vbObjectError + 513

// The cases spread the three ways of reporting over the command, the application, the documents
// and the follow-up object, because the details have to survive whichever object in the chain
// fails.
INSTANTIATE_TEST_SUITE_P(
    Win32Host, Win32HostMemberFailure,
    ::testing::Values(FailureCase{"QORApplicationErrorInfo", kErrorInfo, kUserError, 0, L"QORApplication", CommandState,
                                  [](host::HostCommand& c) { c.QORApplication(); }},
                      FailureCase{"KeyNameException", kException, kVbError, 0, L"ApplicationKeyName", AppState,
                                  [](host::HostCommand& c) { c.QORApplication()->ApplicationKeyName(); }},
                      FailureCase{"TemplatePathErrorInfo", kErrorInfo, kUserError, 0, L"PrimaryTemplatePath", AppState,
                                  [](host::HostCommand& c) { c.QORApplication()->PrimaryTemplatePath(); }},
                      FailureCase{"HwndHresult", kHresult, E_ACCESSDENIED, 0, L"hwnd", AppState,
                                  [](host::HostCommand& c) { c.QORApplication()->Hwnd(); }},
                      FailureCase{"DismissedException16Bit", kException, 0, 1001, L"DialogDismissed", AppState,
                                  [](host::HostCommand& c) { c.QORApplication()->SetDialogDismissed(true); }},
                      FailureCase{"DocumentsErrorInfo", kErrorInfo, kUserError, 0, L"Documents", AppState,
                                  [](host::HostCommand& c) { c.QORApplication()->Documents(); }},
                      FailureCase{"AddErrorInfo", kErrorInfo, kUserError, 0, L"Add", DocumentsState,
                                  [](host::HostCommand& c) { c.QORApplication()->Documents()->Add(L"C:\\a.kdr"); }},
                      FailureCase{"AddHresult", kHresult, E_OUTOFMEMORY, 0, L"Add", DocumentsState,
                                  [](host::HostCommand& c) { c.QORApplication()->Documents()->Add(L"C:\\a.kdr"); }},
                      FailureCase{"FollowUpException", kException, kUserError, 0, L"FollowUp", FollowUpState,
                                  [](host::HostCommand& c) { c.QORApplication()->FollowUpObject()->FollowUp(); }}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// ---- Command control ----------------------------------------------------------------------

struct RecordingCommandEvents final : host::CommandEvents {
  std::vector<std::string> events;
  std::function<void(const std::string&)> during;  // runs inside each event
  void zuCommand1_Initialize() override { Note("Initialize"); }
  void zuCommand1_Activate() override { Note("Activate"); }
  void zuCommand1_Deactivate() override { Note("Deactivate"); }
  void zuCommand1_Terminate() override { Note("Terminate"); }
  // The event is recorded before the hook runs, so it stays in the list even when the hook throws
  // or destroys the adapter.
  void Note(const std::string& name) {
    events.push_back(name);
    if (during) during(name);
  }
};

class Win32HostCommandControl : public Win32HostTest {
 protected:
  // Registers the double under the control's programmatic id as well as its class id, since the
  // adapter creates the control by the former.
  RegisteredDouble<CommandControlDouble> controls{CLSID_zuCommand, kControlProgId};
  RecordingCommandEvents events;

  // Usable only after the platform has created a control; before that there is no last object to
  // refer to.
  CommandControlDouble& Double() { return *controls.Last(); }
  // Raising an event gives one result for each connected receiver. This is the expected list for
  // one receiver that succeeded, so comparing with it also checks that exactly one was connected.
  const std::vector<HRESULT> kOne{S_OK};
};

TEST_F(Win32HostCommandControl, CreatesByProgIdAndAdvisesItsSinkOnZuCommand) {
  const auto control = platform.CreateCommandControl(events, 0);
  ASSERT_EQ(controls.created.size(), 1u);
  EXPECT_TRUE(Double().Asked(IID_IConnectionPointContainer));
  EXPECT_EQ(Double().events.advises, 1);
  const auto sinks = Double().events.Sinks();
  ASSERT_EQ(sinks.size(), 1u);
  // A source may ask its receiver for the event interface itself, for IDispatch or for IUnknown,
  // so the adapter's sink has to answer to all three.
  for (const IID* iid : {&IID_IDispatch, &DIID___zuCommand, &IID_IUnknown}) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(sinks[0]->QueryInterface(*iid, answer.put_void()), S_OK);
  }
}

TEST_F(Win32HostCommandControl, EventsReachTheHandlersInOrder) {
  const auto control = platform.CreateCommandControl(events, 0);
  // The events are raised directly on the double, and Activate comes twice, to show that repeats
  // are passed on and the order is kept.
  EXPECT_EQ(Double().RaiseInitialize(), kOne);
  EXPECT_EQ(Double().RaiseActivate(), kOne);
  EXPECT_EQ(Double().RaiseDeactivate(), kOne);
  EXPECT_EQ(Double().RaiseActivate(), kOne);
  EXPECT_EQ(Double().RaiseTerminate(), kOne);
  EXPECT_EQ(events.events, (std::vector<std::string>{"Initialize", "Activate", "Deactivate", "Activate", "Terminate"}));
  // Id 9 has no handler. The sink still answers S_OK, because an error would tell the control that
  // its event had failed.
  EXPECT_EQ(Double().events.Raise(9), kOne) << "an event without a handler is ignored";
  EXPECT_EQ(events.events.size(), 5u);
}

TEST_F(Win32HostCommandControl, DestructionUnadvisesAndALateEventIsIgnored) {
  auto control = platform.CreateCommandControl(events, 0);
  // The sink is fetched while it is still connected, as the list is empty after the adapter has
  // gone.
  const auto sink = Double().events.Sinks().at(0);

  control.reset();

  EXPECT_EQ(Double().events.Connections(), 0u);
  EXPECT_EQ(Double().events.unadvises, 1);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Plays a control that calls its old receiver after the connection was ended. The sink outlives
  // the adapter while someone holds it, so it must answer without reaching the handler.
  EXPECT_EQ(sink->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Win32HostCommandControl, DestroyingTheAdapterInsideAnEventIsSafe) {
  auto control = platform.CreateCommandControl(events, 0);
  events.during = [&](const std::string& name) {
    // The handler destroys the very adapter whose event is being delivered. The call still has to
    // return through the sink, so the sink may not depend on the adapter after the handler has
    // run.
    if (name == "Activate") control.reset();
  };
  EXPECT_EQ(Double().RaiseActivate(), kOne);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(Double().events.Connections(), 0u);
  // No receiver is left, so the list of results is empty, which differs from a list holding one
  // S_OK.
  EXPECT_TRUE(Double().RaiseTerminate().empty());
  EXPECT_EQ(events.events, std::vector<std::string>{"Activate"});
}

// A C++ exception must not pass through a COM call into the control. The sink turns it into a
// failed HRESULT.
TEST_F(Win32HostCommandControl, AHandlersFailureStaysOnOurSide) {
  const auto control = platform.CreateCommandControl(events, 0);
  events.during = [](const std::string& name) {
    // The hook throws one exception of the program's own kind and one of the standard library,
    // because the sink has to stop both.
    if (name == "Initialize") Raise(err::kInvalidProcedureCall, L"handler failed");
    if (name == "Activate") throw std::runtime_error("unexpected");
  };
  const auto initialize = Double().RaiseInitialize();
  const auto activate = Double().RaiseActivate();
  ASSERT_EQ(initialize.size(), 1u);
  EXPECT_TRUE(FAILED(initialize[0]));
  // An exception that carries no error number becomes plain E_FAIL.
  EXPECT_EQ(activate, std::vector<HRESULT>{E_FAIL});
  // The connection outlives a failed handler: the next event arrives and succeeds.
  EXPECT_EQ(Double().RaiseTerminate(), kOne);
}

TEST_F(Win32HostCommandControl, SetCommandPutsTheHostsObjectByReferenceByName) {
  const auto control = platform.CreateCommandControl(events, 0);
  const auto hostCommand = Make<HostCommandDouble>();

  control->SetCommand(WrapHostCommand(hostCommand.Get()));

  // The member is looked up by name first, although the id that the lookup gives is the contract's
  // 1.
  EXPECT_EQ(Double().namesAsked, std::vector<std::wstring>{L"Command"});
  ASSERT_EQ(Double().invokes.size(), 1u);
  const auto& call = Double().invokes[0];
  // An object property is set by reference, so the flags must be DISPATCH_PROPERTYPUTREF. A plain
  // put may be taken by the receiver as assigning the object's default value.
  ExpectInvoke(call, 1, DISPATCH_PROPERTYPUTREF, {VT_DISPATCH});
  // The control gets the host's own object, not the wrapper around it, so it can use members of
  // the command that the wrapper does not offer.
  EXPECT_EQ(call.values[0]->pdispVal, static_cast<IDispatch*>(hostCommand.Get()));
  EXPECT_EQ(Double().commandAssignments, std::vector<std::wstring>{L"putref"});
  EXPECT_EQ(Double().command.Get(), static_cast<IDispatch*>(hostCommand.Get()));
  EXPECT_TRUE(hostCommand->invokes.empty()) << "the command is handed on, not used";
}

TEST_F(Win32HostCommandControl, SetCommandEmptyPutsNothing) {
  const auto control = platform.CreateCommandControl(events, 0);
  // The control starts with a command so that the clearing can be seen.
  Double().command = Make<HostCommandDouble>();

  control->SetCommand(nullptr);

  ASSERT_EQ(Double().invokes.size(), 1u);
  // Clearing is still a put by reference of kind VT_DISPATCH, with a null pointer in it. It is not
  // skipped, and it is not sent as an empty value.
  ExpectInvoke(Double().invokes[0], 1, DISPATCH_PROPERTYPUTREF, {VT_DISPATCH});
  EXPECT_EQ(Double().invokes[0].values[0]->pdispVal, nullptr);
  EXPECT_EQ(Double().command, nullptr);
}

TEST_F(Win32HostCommandControl, SetCommandOfAnotherKindIsTypeMismatch) {
  const auto control = platform.CreateCommandControl(events, 0);
  struct OtherCommand final : host::HostCommand {
    std::shared_ptr<host::HostApplication> QORApplication() override { return nullptr; }
  };
  // This command has no dispatch object to hand over. The adapter fails before it calls the
  // control, which the empty call log below confirms.
  EXPECT_EQ(FailureOf([&] { control->SetCommand(std::make_shared<OtherCommand>()); }).number, err::kTypeMismatch);
  EXPECT_TRUE(Double().invokes.empty());
}

TEST_F(Win32HostCommandControl, CommandReadsMember1) {
  const auto control = platform.CreateCommandControl(events, 0);
  // A control without a command gives null rather than a failure.
  EXPECT_EQ(control->Command(), nullptr);

  const auto hostCommand = Make<HostCommandDouble>();
  // The command is set straight on the double, so the read is tested apart from SetCommand.
  Double().command = hostCommand;
  const auto read = control->Command();

  ASSERT_NE(read, nullptr);
  EXPECT_EQ(CommandDispatch(*read), static_cast<IDispatch*>(hostCommand.Get()));
  ExpectInvoke(Double().invokes.back(), 1, DISPATCH_PROPERTYGET, {});
  // The object read back is a full adapter and not just a holder of the pointer: its application
  // can be reached.
  EXPECT_NE(read->QORApplication(), nullptr);
}

TEST_F(Win32HostCommandControl, SetFinishedPutsMember3AsAnAutomationBoolean) {
  const auto control = platform.CreateCommandControl(events, 0);
  control->SetFinished(true);
  control->SetFinished(false);
  ASSERT_EQ(Double().invokes.size(), 2u);
  ExpectInvoke(Double().invokes[0], 3, DISPATCH_PROPERTYPUT, {VT_BOOL});
  // True goes out as -1, the Automation value, as for DialogDismissed.
  EXPECT_EQ(Double().invokes[0].values[0]->boolVal, -1);
  EXPECT_EQ(Double().finishedPuts, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE}));

  // The fault follows two good puts, so the counts above are not disturbed.
  Double().faults[L"Finished"] = Fault(kErrorInfo, kUserError);
  const auto details = FailureOf([&] { control->SetFinished(true); });
  EXPECT_EQ(details.number, static_cast<std::int32_t>(kUserError));
  EXPECT_EQ(details.source, L"HostApp");
}

// Its own registrations: the first class object registered for a class is
// the one COM uses.
class Win32HostRefusedAdvise : public Win32HostTest {
 protected:
  // These receivers must outlive the creation calls. They do nothing, since no event can arrive
  // when the connection is refused.
  NoCommandEvents commandEvents;
  NoWalkerEvents walkerEvents;
};

TEST_F(Win32HostRefusedAdvise, CreationThrowsAndReleasesTheControl) {
  RegisteredDouble<CommandControlDouble> controls{CLSID_zuCommand, kControlProgId, [] {
                                                    auto control = Make<CommandControlDouble>();
                                                    // The refusal is set in the factory, before the
                                                    // adapter ever sees the control; once creation has
                                                    // begun there is no later moment at which a test
                                                    // could set it.
                                                    control->events.failAdvise = CONNECT_E_ADVISELIMIT;
                                                    return control;
                                                  }};
  RegisteredDouble<DirWalkDouble> walkers{CLSID_DirWalk, kWalkerProgId, [] {
                                            auto walker = Make<DirWalkDouble>();
                                            walker->events.failAdvise = CONNECT_E_CANNOTCONNECT;
                                            return walker;
                                          }};

  // The number is the one the control refused with. The two controls refuse with different codes,
  // so an exchanged or fixed number would be noticed.
  EXPECT_EQ(FailureOf([&] { platform.CreateCommandControl(commandEvents, 0); }).number,
            static_cast<std::int32_t>(CONNECT_E_ADVISELIMIT));
  EXPECT_EQ(FailureOf([&] { platform.CreateDirWalker(walkerEvents, 0); }).number,
            static_cast<std::int32_t>(CONNECT_E_CANNOTCONNECT));

  ASSERT_NE(controls.Last(), nullptr);
  // At this point the adapter had already taken the control when the connection failed. It has to
  // give up its references on that path too, which leaves the single count kept on the
  // registration's side.
  EXPECT_EQ(controls.Last()->References(), 1u);
  ASSERT_NE(walkers.Last(), nullptr);
  EXPECT_EQ(walkers.Last()->References(), 1u);
}

// ---- Directory walker -------------------------------------------------------------------

using Found = std::vector<std::wstring>;  // parent path, folder name, file name

// Keeps the found items in the order in which they arrive, so that nested walks show how they
// interleave.
struct RecordingWalkerEvents final : host::WalkerEvents {
  std::vector<Found> found;
  std::function<void(const Found&)> during;
  void DirWalk1_ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                          const std::wstring& fileName) override {
    // Recorded before the hook runs, so an item whose handler throws still counts as delivered.
    found.push_back({parentPath, folderName, fileName});
    if (during) during(found.back());
  }
};

class Win32HostDirWalker : public Win32HostTest {
 protected:
  RegisteredDouble<DirWalkDouble> walkers{CLSID_DirWalk, kWalkerProgId};
  RecordingWalkerEvents events;

  DirWalkDouble& Double() { return *walkers.Last(); }
};

TEST_F(Win32HostDirWalker, PropertiesUseTheirIdsAndKinds) {
  const auto walker = platform.CreateDirWalker(events, 0);
  walker->SetRecursive(true);
  // The limit goes out as a 16-bit integer, VT_I2, while the walk mode further down is a 32-bit
  // VT_I4. The receiver may refuse the wrong width, so the kinds are part of the contract.
  walker->SetWalkLimit(7);

  ASSERT_EQ(Double().invokes.size(), 2u);
  ExpectInvoke(Double().invokes[0], 0x68030000, DISPATCH_PROPERTYPUT, {VT_BOOL});
  EXPECT_EQ(Double().invokes[0].values[0]->boolVal, -1);
  ExpectInvoke(Double().invokes[1], 0x68030001, DISPATCH_PROPERTYPUT, {VT_I2});
  EXPECT_EQ(Double().recursivePuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(Double().walkLimitPuts, std::vector<SHORT>{7});
  EXPECT_EQ(Double().events.Connections(), 1u);
}

TEST_F(Win32HostDirWalker, WalkPassesModePatternAndTheFolderByReference) {
  const auto walker = platform.CreateDirWalker(events, 0);
  Double().folderAfterWalk[L"C:\\Templates"] = L"C:\\Templates\\";
  std::wstring folder = L"C:\\Templates";

  walker->Walk(3, L"*.*", folder);

  ASSERT_EQ(Double().invokes.size(), 1u);
  const auto& call = Double().invokes[0];
  // The folder goes by reference because the walker may rewrite it. The other two arguments are
  // input only and go by value.
  ExpectInvoke(call, 0x60030004, DISPATCH_METHOD, {VT_I4, VT_BSTR, VT_BSTR | VT_BYREF});
  EXPECT_EQ(call.values[0]->lVal, 3);
  EXPECT_EQ(call.values[1].Text(), L"*.*");
  // The recorded value is the folder as it was on entry, before the walker changed it; the line
  // after it checks the value on return.
  EXPECT_EQ(call.values[2].Text(), L"C:\\Templates");
  EXPECT_EQ(folder, L"C:\\Templates\\") << "the folder is copied back";
}

// The parameter chooses whether the double raises its items by value or by reference, as controls
// differ in this. The sink must read both alike.
class Win32HostItemFound : public Win32HostDirWalker, public ::testing::WithParamInterface<bool> {};

TEST_P(Win32HostItemFound, ArgumentsArriveInTheirOrder) {
  const auto walker = platform.CreateDirWalker(events, 0);
  Double().itemsByReference = GetParam();
  // A folder item fills the second text and a file item the third. The two rows are laid out
  // differently, so texts taken in the wrong order would show.
  Double().items[L"C:\\T"] = {{L"C:\\T", L"Sub", L""}, {L"C:\\T", L"", L"Letter.kdr"}};
  std::wstring folder = L"C:\\T";

  walker->Walk(1, L"*", folder);

  EXPECT_EQ(events.found, (std::vector<Found>{{L"C:\\T", L"Sub", L""}, {L"C:\\T", L"", L"Letter.kdr"}}));
  // The walker sees the result of each event, so the sink's answers are checked as well as what
  // the handler received.
  EXPECT_EQ(Double().itemResults, (std::vector<HRESULT>{S_OK, S_OK}));
}

INSTANTIATE_TEST_SUITE_P(Win32Host, Win32HostItemFound, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "ByReference" : "ByValue");
                         });

TEST_F(Win32HostDirWalker, WalkStartedInsideItemFoundNestsAndTheOuterWalkGoesOn) {
  auto walker = platform.CreateDirWalker(events, 0);
  Double().items[L"C:\\T"] = {{L"C:\\T", L"Sub", L""}, {L"C:\\T", L"", L"a.kdr"}};
  // The inner folder gets its own item, so the order of arrival shows when the second walk ran.
  Double().items[L"C:\\T\\Sub"] = {{L"C:\\T\\Sub", L"", L"b.kdr"}};
  events.during = [&](const Found& item) {
    if (item[1] == L"Sub") {
      // The path is put together before the nested walk starts. That walk adds to the found list,
      // which can move the element that item refers to.
      std::wstring inner = item[0] + L"\\" + item[1];
      walker->Walk(1, L"*", inner);
    }
  };
  std::wstring folder = L"C:\\T";

  walker->Walk(1, L"*", folder);

  // The inner b.kdr arrives between Sub and a.kdr. The nested walk ran to its end inside the first
  // event, and the outer one then went on with its next item.
  EXPECT_EQ(events.found,
            (std::vector<Found>{{L"C:\\T", L"Sub", L""}, {L"C:\\T\\Sub", L"", L"b.kdr"}, {L"C:\\T", L"", L"a.kdr"}}));
  ASSERT_EQ(Double().walks.size(), 2u);
  EXPECT_EQ(Double().walks[0].depth, 0);
  // Depth 1 means that the second walk began while the first was still running.
  EXPECT_EQ(Double().walks[1].depth, 1);
  EXPECT_EQ(Double().walks[1].folder, L"C:\\T\\Sub");
}

TEST_F(Win32HostDirWalker, AHandlersFailureStaysOnOurSideAndTheWalkGoesOn) {
  const auto walker = platform.CreateDirWalker(events, 0);
  Double().items[L"C:\\T"] = {{L"C:\\T", L"", L"bad.kdr"}, {L"C:\\T", L"", L"good.kdr"}};
  events.during = [](const Found& item) {
    // Only the first of the two items fails, so the second shows whether the walk went on.
    if (item[2] == L"bad.kdr") Raise(err::kFileNotFound);
  };
  std::wstring folder = L"C:\\T";
  walker->Walk(1, L"*", folder);
  ASSERT_EQ(Double().itemResults.size(), 2u);
  EXPECT_TRUE(FAILED(Double().itemResults[0]));
  EXPECT_EQ(Double().itemResults[1], S_OK);
  // Both items were handed to the handler. The failure went back to the walker as the result of
  // the first event and did not reach the caller of Walk.
  EXPECT_EQ(events.found.size(), 2u);
}

TEST_F(Win32HostDirWalker, DestructionUnadvisesAndALateItemIsIgnored) {
  auto walker = platform.CreateDirWalker(events, 0);
  // Fetched before the adapter goes, as the connection list is empty afterwards.
  const auto sink = Double().events.Sinks().at(0);
  walker.reset();
  EXPECT_EQ(Double().events.Connections(), 0u);
  EXPECT_EQ(Double().events.unadvises, 1);

  // Arguments of an IDispatch call lie in reverse, so the file name is at index 0 and the parent
  // path at index 2.
  Bstr texts[3] = {Bstr(L"c.kdr"), Bstr(L""), Bstr(L"C:\\T")};  // last first
  VARIANT arguments[3];
  for (int i = 0; i < 3; ++i) {
    ::VariantInit(&arguments[i]);
    arguments[i].vt = VT_BSTR;
    // The variant only borrows the text. The Bstr array keeps ownership, so the variants must not
    // be cleared, or the strings would be freed twice.
    arguments[i].bstrVal = texts[i].get();
  }
  DISPPARAMS params{arguments, nullptr, 3, 0};
  // The arguments are complete and of the right kind, so the call is ignored because the adapter
  // is gone and not because it is malformed.
  EXPECT_EQ(sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(events.found.empty());
}

TEST_F(Win32HostDirWalker, MalformedItemFoundIsRefused) {
  const auto walker = platform.CreateDirWalker(events, 0);
  const auto sink = Double().events.Sinks().at(0);
  Bstr text(L"x");
  VARIANT arguments[3];
  for (auto& argument : arguments) {
    ::VariantInit(&argument);
    argument.vt = VT_BSTR;
    // One text serves the three arguments, since this test depends only on their number and kind.
    argument.bstrVal = text.get();
  }
  // Starts at a value that cannot be an index here, so that the 0 expected at the end proves that
  // the sink wrote it.
  UINT argError = 99;
  // Only two of the three variants are announced. The sink has to go by this count before it reads
  // them.
  DISPPARAMS two{arguments, nullptr, 2, 0};
  EXPECT_EQ(sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &two, nullptr, nullptr, &argError),
            DISP_E_BADPARAMCOUNT);
  // With the right count, one argument of the wrong kind must be refused and its position
  // reported. The index counts from the reversed list, so the file name is 0.
  arguments[0].vt = VT_I4;  // FileName, the last argument
  arguments[0].lVal = 5;
  DISPPARAMS three{arguments, nullptr, 3, 0};
  EXPECT_EQ(sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &three, nullptr, nullptr, &argError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u);
  EXPECT_TRUE(events.found.empty());
}

TEST_F(Win32HostDirWalker, WalkFailureBecomesFailureWithTheWalkersDetails) {
  const auto walker = platform.CreateDirWalker(events, 0);
  // The exception route is used here, to show that the walker's failures are translated like those
  // of the host objects.
  Double().faults[L"Walk"] = Fault(kException, kUserError);
  std::wstring folder = L"C:\\T";
  const auto details = FailureOf([&] { walker->Walk(1, L"*", folder); });
  EXPECT_EQ(details, (FailureDetails{static_cast<std::int32_t>(kUserError), L"HostApp", L"The host refused",
                                     L"C:\\Host\\host.chm", 4711}));
  // A failed walk must leave the caller's folder text as it was.
  EXPECT_EQ(folder, L"C:\\T");
}

// ---- Controls of another maker ----------------------------------------------------------

// A command control and a walker under the contract's programmatic ids but
// with class ids, event interfaces and event ids of their own, found from
// their class information; both refuse to work before InitNew and a site.
class Win32HostForeignControls : public Win32HostTest {
 protected:
  // What the next control made is like (COM keeps the first class object
  // registered for a class, so a test changes these, not the registration).
  DWORD miscStatus = 0;
  // The factories below read these two settings at the moment a control is made, so a test has to
  // change them before it calls the platform.
  bool walkerClassInfo = true;
  // Same programmatic id as the contract's control but a different class id. The adapter therefore
  // cannot rely on knowing the class.
  RegisteredDouble<ForeignCommandControl> controls{CLSID_ForeignCommand, kControlProgId, [this] {
                                                     auto control = Make<ForeignCommandControl>();
                                                     control->miscStatus = miscStatus;
                                                     return control;
                                                   }};
  RegisteredDouble<ForeignWalkDouble> walkers{CLSID_ForeignWalk, kWalkerProgId, [this] {
                                                auto walker = Make<ForeignWalkDouble>();
                                                walker->offerClassInfo = walkerClassInfo;
                                                return walker;
                                              }};
  RecordingCommandEvents commandEvents;
  RecordingWalkerEvents walkerEvents;
  // A window that is not made visible, serving as the container in which the controls are sited.
  kdr::win32::UniqueWindow window{
      ::CreateWindowExW(0, L"STATIC", L"container", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)};
  // The platform's interface takes the window as a plain handle type of its own, hence the cast.
  host::ContainerWindow Window() const { return reinterpret_cast<host::ContainerWindow>(window.get()); }
  const std::vector<HRESULT> kOne{S_OK};
};

TEST_F(Win32HostForeignControls, CommandControlIsSitedAndItsEventsBoundByName) {
  auto control = platform.CreateCommandControl(commandEvents, Window());
  ForeignCommandControl& c = *controls.Last();

  // The usual order is to initialize first and site second. The next test covers the reverse.
  EXPECT_EQ(c.calls, (std::vector<std::wstring>{L"InitNew", L"SetClientSite"}));
  EXPECT_TRUE(c.controlSite);
  // These checks cover the ambient properties that the control reads from its site: user mode,
  // message reflection, locale, colours and font.
  EXPECT_EQ(c.userMode, true);
  EXPECT_EQ(c.messageReflect, false);
  EXPECT_EQ(c.localeId, static_cast<LONG>(::GetUserDefaultLCID()));
  // The high bit of an OLE colour marks a system colour index. COLOR_BTNFACE is 15, so the value
  // is 0x8000000F, and the control follows the user's colour scheme.
  EXPECT_EQ(c.backColor, static_cast<LONG>(0x80000000u | COLOR_BTNFACE));
  EXPECT_EQ(c.foreColor, static_cast<LONG>(0x80000000u | COLOR_BTNTEXT));
  EXPECT_FALSE(c.fontName.empty());
  ASSERT_EQ(c.events.Connections(), 1u);
  ComPtr<IUnknown> answer;
  // The sink has to answer to the event interface of this very control, which the adapter knows
  // only from the class information.
  EXPECT_EQ(c.events.Sinks()[0]->QueryInterface(DIID_DForeignCommandEvents, answer.put_void()), S_OK);

  // The event ids are the control's own. They reach the right handlers because the adapter matched
  // them by event name.
  EXPECT_EQ(c.Raise(ForeignCommandControl::kInitialize), kOne);
  EXPECT_EQ(c.Raise(ForeignCommandControl::kActivate), kOne);
  EXPECT_EQ(c.Raise(ForeignCommandControl::kProgress, {kdr::win32::LongVariant(50)}), kOne) << "unknown: ignored";
  // An id taken from the contract must not fire a handler here. If the fixed ids were used as
  // well, the event list checked below would have an extra entry.
  EXPECT_EQ(c.Raise(2), kOne) << "the contract's id names nothing here";
  EXPECT_EQ(c.Raise(ForeignCommandControl::kDeactivate), kOne);
  EXPECT_EQ(c.Raise(ForeignCommandControl::kTerminate), kOne);
  EXPECT_EQ(commandEvents.events, (std::vector<std::string>{"Initialize", "Activate", "Deactivate", "Terminate"}));

  // The setters are tried on the foreign control too, so the calls have to work with a class that
  // the adapter does not know.
  const auto hostCommand = Make<HostCommandDouble>();
  control->SetCommand(WrapHostCommand(hostCommand.Get()));
  EXPECT_EQ(c.command.Get(), static_cast<IDispatch*>(hostCommand.Get()));
  control->SetFinished(true);
  EXPECT_EQ(c.finishedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});

  // Taking down goes in order: the events are disconnected, the control is closed, and only then
  // is its site removed.
  control.reset();
  EXPECT_EQ(c.events.Connections(), 0u);
  EXPECT_EQ(c.calls, (std::vector<std::wstring>{L"InitNew", L"SetClientSite", L"Close", L"SetClientSite(none)"}));
}

TEST_F(Win32HostForeignControls, AControlThatAsksForItsSiteFirstGetsItFirst) {
  // A control with this flag reads its site's properties while it initializes, so it must have the
  // site before InitNew. The status is set before the control is made.
  miscStatus = OLEMISC_SETCLIENTSITEFIRST;
  const auto control = platform.CreateCommandControl(commandEvents, Window());
  ASSERT_NE(controls.Last(), nullptr);
  EXPECT_EQ(controls.Last()->calls, (std::vector<std::wstring>{L"SetClientSite", L"InitNew"}));
}

TEST_F(Win32HostForeignControls, WalkerItemFoundIsBoundByNameWithItsArgumentsByPosition) {
  const auto walker = platform.CreateDirWalker(walkerEvents, Window());
  ForeignWalkDouble& w = *walkers.Last();
  // The texts are in declared order here, as the double's Raise takes them first argument first,
  // unlike the raw reversed lists used elsewhere.
  Bstr texts[3] = {Bstr(L"C:\\T"), Bstr(L"Sub"), Bstr(L"")};
  // The walker's other event is accepted and ignored: the found list below holds only the one
  // item.
  EXPECT_EQ(w.Raise(ForeignWalkDouble::kWalkStarted, {kdr::win32::TextVariant(texts[0].get())}), kOne);
  EXPECT_EQ(w.Raise(ForeignWalkDouble::kItemFound,
                    {kdr::win32::TextVariant(texts[0].get()), kdr::win32::TextVariant(texts[1].get()),
                     kdr::win32::TextVariant(texts[2].get())}),
            kOne);
  EXPECT_EQ(walkerEvents.found, std::vector<Found>{(Found{L"C:\\T", L"Sub", L""})});
}

// Without IProvideClassInfo the class's registered type library tells.
TEST_F(Win32HostForeignControls, WalkerWithoutClassInfoIsFoundThroughItsRegisteredTypeLibrary) {
  // The walker made next offers no class information, which leaves the registry as the only source
  // for its event interface.
  walkerClassInfo = false;
  auto& plain = walkers;
  // Without the registration it is taken to raise the contract's events,
  // which it has no connection point for.
  EXPECT_EQ(FailureOf([&] { platform.CreateDirWalker(walkerEvents, Window()); }).number,
            static_cast<std::int32_t>(CONNECT_E_NOCONNECTION));
  ASSERT_NE(plain.Last(), nullptr);
  // The control had already been sited when the search for its connection point failed. The site
  // is taken back so that the control does not keep a pointer to it.
  EXPECT_EQ(plain.Last()->calls.back(), L"SetClientSite(none)") << "a failed creation takes its site back";

  // A number after the module path selects the type library resource with that id in this module.
  std::wstring path = kdr::win32::ThisModulePath() + L"\\4";
  ComPtr<ITypeLib> library;
  // REGKIND_NONE loads the library without registering it. The registration is a step of its own,
  // just below.
  ASSERT_EQ(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()), S_OK);
  ASSERT_EQ(::RegisterTypeLib(library.Get(), path.data(), nullptr), S_OK);
  wchar_t clsid[40] = {};
  ::StringFromGUID2(CLSID_ForeignWalk, clsid, 40);
  wchar_t libid[40] = {};
  ::StringFromGUID2(LIBID_ForeignPlatform, libid, 40);
  // The key under which COM keeps what belongs to this class. The values added below tie the class
  // to its type library and to the library's version.
  const std::wstring classKey = std::wstring(L"CLSID\\") + clsid;
  {
    // The inner block makes the walker go first and then the two registry values, before the whole
    // class key is deleted.
    const std::wstring libraryText = libid;
    // Has to match the version 2.3 under which the library is registered and, at the end, removed.
    const std::wstring version = L"2.3";
    const winsupport::ScopedRegistryValue typeLib(HKEY_CLASSES_ROOT, classKey + L"\\TypeLib", L"", &libraryText);
    const winsupport::ScopedRegistryValue versionValue(HKEY_CLASSES_ROOT, classKey + L"\\Version", L"", &version);

    // The same creation as the one that failed above. Only the registry has changed, so success
    // here comes from the registered type library.
    const auto walker = platform.CreateDirWalker(walkerEvents, Window());
    Bstr texts[3] = {Bstr(L"C:\\T"), Bstr(L""), Bstr(L"a.kdr")};
    EXPECT_EQ(plain.Last()->Raise(ForeignWalkDouble::kItemFound,
                                  {kdr::win32::TextVariant(texts[0].get()), kdr::win32::TextVariant(texts[1].get()),
                                   kdr::win32::TextVariant(texts[2].get())}),
              kOne);
  }
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
  // Unregistering needs the library's exact locale and system kind besides its id and version, so
  // they are read from the library itself.
  const auto attributes = kdr::win32::LibAttrOf(library.Get());
  ASSERT_TRUE(attributes);
  ::UnRegisterTypeLib(LIBID_ForeignPlatform, 2, 3, attributes.get()->lcid, attributes.get()->syskind);
  // Exactly one item was found, so the failed first creation left no second connection behind.
  EXPECT_EQ(walkerEvents.found, std::vector<Found>{(Found{L"C:\\T", L"", L"a.kdr"})});
}

// ---- Host objects of another maker -------------------------------------------------------

TEST_F(Win32HostTest, HostObjectsThatAnswerOnlyIDispatchAreCalledByTheirIdsAndNames) {
  // These host objects offer IDispatch only, like those written in a scripting or late-bound
  // language, so the members are reached by id or by name alone.
  ForeignHost host(0x1234, L"Foreign.App", L"C:\\Foreign");
  const auto command = WrapHostCommand(host.command.Get());
  const auto application = command->QORApplication();
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(application->ApplicationKeyName(), L"Foreign.App");
  EXPECT_EQ(application->PrimaryTemplatePath(), L"C:\\Foreign");
  EXPECT_EQ(application->Hwnd(), 0x1234);
  application->SetDialogDismissed(true);
  application->Documents()->Add(L"C:\\Foreign\\a.kdr");
  application->FollowUpObject()->FollowUp();

  // Only QORApplication on the command and hwnd on the application are looked up by name. The
  // remaining members are called by their fixed ids, which a host therefore has to keep.
  EXPECT_EQ(host.command->namesAsked, std::vector<std::wstring>{L"QORApplication"});
  EXPECT_TRUE(host.command->interfacesAsked.empty()) << "nothing but IDispatch is asked of the command";
  EXPECT_EQ(host.application->namesAsked, std::vector<std::wstring>{L"hwnd"});
  EXPECT_EQ(host.dialogDismissedPuts, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
  EXPECT_EQ(host.templates, std::vector<std::wstring>{L"C:\\Foreign\\a.kdr"});
  // The argument left out of Add reaches a foreign host in the same marked form as it reaches the
  // typed double.
  ASSERT_EQ(host.options.size(), 1u);
  EXPECT_EQ(host.options[0]->vt, VT_ERROR);
  EXPECT_EQ(host.options[0]->scode, DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(host.followUps, 1);
}

}  // namespace
}  // namespace kdr::test::win32
