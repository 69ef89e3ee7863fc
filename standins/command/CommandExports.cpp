// The exports of TXQCmCtl.ocx: the command control, served and registered
// with both of its type libraries.
#include "standins/command/CommandControl.h"
#include "base/win32/Server.h"

#include "TXQComndLib.h"
#include "zuCommandDriver.h"

namespace {

using namespace kdr::win32;
using kdr::standins::command::CreateCommandControl;

constexpr ServerClass kClasses[] = {
    {&CLSID_zuCommand, L"TXQComndLib.zuCommand", L"zuCommand", &LIBID_TXQComndLib, &CreateCommandControl},
};
constexpr ServerLibrary kLibraries[] = {{1, &LIBID_TXQComndLib}, {2, &LIBID_zuCommandDriver}};
constexpr Server kServer{kClasses, kLibraries};

}  // namespace

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(kServer, clsid, iid, object);
}
HRESULT __stdcall DllCanUnloadNow() { return CanUnloadNow(kServer); }
HRESULT __stdcall DllRegisterServer() { return RegisterServer(kServer); }
HRESULT __stdcall DllUnregisterServer() { return UnregisterServer(kServer); }

}  // extern "C"
