// The exports of kdrDirWalk412.ocx: the directory walker, served and
// registered from one table.
#include "base/win32/Server.h"
#include "standins/dirwalk/win32/DirWalkControl.h"

#include "kdrDirWalk412.h"

namespace {

using namespace kdr::win32;
using kdr::standins::win32::CreateDirWalkControl;

// The program id here is spelled the same as kSource in the control, which names the source of its
// automation errors; change both together.
constexpr ServerClass kClasses[] = {
    {&CLSID_DirWalk, L"kdrDirWalk412.DirWalk", L"DirWalk", &LIBID_kdrDirWalk412, &CreateDirWalkControl},
};
constexpr ServerLibrary kLibraries[] = {{1, &LIBID_kdrDirWalk412}};
constexpr Server kServer{kClasses, kLibraries};

}  // namespace

extern "C" {

// COM asks here for the class object, not a DirWalk: iid names an interface of the factory, whose
// CreateInstance makes the control.
HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(kServer, clsid, iid, object);
}
// By COM's contract S_OK lets the host unload the library, and S_FALSE keeps it loaded.
HRESULT __stdcall DllCanUnloadNow() { return CanUnloadNow(kServer); }
HRESULT __stdcall DllRegisterServer() { return RegisterServer(kServer); }
HRESULT __stdcall DllUnregisterServer() { return UnregisterServer(kServer); }

}  // extern "C"
