// The exports of HostPlatform.dll: its three classes, served and registered
// from one table.
#include "base/win32/Server.h"
#include "standins/hostplatform/Services.h"

#include "HostPlatform.h"

namespace {

using namespace kdr::win32;
namespace hostplatform = kdr::standins::hostplatform;

// A row ties a class id to the function in Services.h that makes its object. A class added to this
// DLL needs both, or the exports below won't know it.
constexpr ServerClass kClasses[] = {
    {&CLSID_ErrorReporter, L"HostPlatform.ErrorReporter", L"ErrorReporter", &LIBID_HostPlatform,
     &hostplatform::CreateErrorReporter},
    {&CLSID_ResourceLibraryLocator, L"HostPlatform.ResourceLibraryLocator", L"ResourceLibraryLocator",
     &LIBID_HostPlatform, &hostplatform::CreateResourceLibraryLocator},
    {&CLSID_ApplicationProvider, L"HostPlatform.ApplicationProvider", L"ApplicationProvider", &LIBID_HostPlatform,
     &hostplatform::CreateApplicationProvider},
};
constexpr ServerLibrary kLibraries[] = {{1, &LIBID_HostPlatform}};
constexpr Server kServer{kClasses, kLibraries};

}  // namespace

extern "C" {

// This and the three exports below pass the same kServer, so registration and class creation work
// from one list of classes and can't drift apart.
HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(kServer, clsid, iid, object);
}
// ApplicationProvider takes a module reference while an application is registered, so a
// registration counts as use of the DLL even without clients.
HRESULT __stdcall DllCanUnloadNow() { return CanUnloadNow(kServer); }
HRESULT __stdcall DllRegisterServer() { return RegisterServer(kServer); }
HRESULT __stdcall DllUnregisterServer() { return UnregisterServer(kServer); }

}  // extern "C"
