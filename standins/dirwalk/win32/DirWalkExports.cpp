// The exports of kdrDirWalk412.ocx: the directory walker, served and
// registered from one table.
#include "base/win32/ServerModule.h"
#include "standins/dirwalk/win32/DirWalkControl.h"

#include "kdrDirWalk412.h"

namespace {

using namespace kdr::platform;

constexpr com::ServerClass kClasses[] = {
    {&CLSID_DirWalk, L"kdrDirWalk412.DirWalk", L"DirWalk", &LIBID_kdrDirWalk412, &win32::CreateDirWalkControl},
};
constexpr com::ServerLibrary kLibraries[] = {{1, &LIBID_kdrDirWalk412}};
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
