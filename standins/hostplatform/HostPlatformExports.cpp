// The exports of HostPlatform.dll: its three classes, served and registered
// from one table.
#include "base/win32/ServerModule.h"
#include "standins/hostplatform/Services.h"

#include "HostPlatform.h"

namespace {

using namespace kdr::platform;

constexpr com::ServerClass kClasses[] = {
    {&CLSID_ErrorReporter, L"HostPlatform.ErrorReporter", L"ErrorReporter", &LIBID_HostPlatform,
     &hostplatform::CreateErrorReporter},
    {&CLSID_ResourceLibraryLocator, L"HostPlatform.ResourceLibraryLocator", L"ResourceLibraryLocator",
     &LIBID_HostPlatform, &hostplatform::CreateResourceLibraryLocator},
    {&CLSID_ApplicationProvider, L"HostPlatform.ApplicationProvider", L"ApplicationProvider", &LIBID_HostPlatform,
     &hostplatform::CreateApplicationProvider},
};
constexpr com::ServerLibrary kLibraries[] = {{1, &LIBID_HostPlatform}};
constexpr com::Server kServer{kClasses, kLibraries};

}  // namespace

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return com::GetClassObject(kServer, clsid, iid, object);
}
HRESULT __stdcall DllCanUnloadNow() { return com::CanUnloadNow(); }
HRESULT __stdcall DllRegisterServer() { return com::RegisterServer(kServer); }
HRESULT __stdcall DllUnregisterServer() { return com::UnregisterServer(kServer); }

}  // extern "C"
