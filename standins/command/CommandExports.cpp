// The exports of TXQCmCtl.ocx: the command control, served and registered
// with both of its type libraries.
#include "standins/command/CommandControl.h"
#include "base/win32/ServerModule.h"

#include "TXQComndLib.h"
#include "zuCommandDriver.h"

namespace {

using namespace kdr::platform;

constexpr com::ServerClass kClasses[] = {
    {&CLSID_zuCommand, L"TXQComndLib.zuCommand", L"zuCommand", &LIBID_TXQComndLib, &command::CreateCommandControl},
};
constexpr com::ServerLibrary kLibraries[] = {{1, &LIBID_TXQComndLib}, {2, &LIBID_zuCommandDriver}};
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
