// The DLL's four exports (kdrFileNew412.def keeps their ordinals): the class
// factory, the unload test, and registration of the type library and the
// class, all from one table.
#include "base/win32/Server.h"
#include "component/win32/CFileNewObject.h"
#include "component/win32/Win32Platform.h"
#include "kdrFileNew412.h"

namespace {

using namespace kdr::win32;

constexpr ServerClass kClasses[] = {
    {&CLSID_CFileNew, L"kdrFileNew412.CFileNew", L"CFileNew", &LIBID_kdrFileNew412, &CreateCFileNew},
};
// No help folder, as the library has no help file.
constexpr ServerLibrary kLibraries[] = {{.resource = 1, .id = &LIBID_kdrFileNew412, .helpFolder = false}};
constexpr Server kServer{
    .classes = kClasses,
    .libraries = kLibraries,
    // A factory alone holds nothing: a host that keeps one locks the server.
    .factoryHoldsModule = false,
    // Nothing of ours is alive: the module's services go before the DLL does.
    .unloading = &ReleaseComponentModule,
};

}  // namespace

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(kServer, clsid, iid, object);
}
HRESULT __stdcall DllCanUnloadNow() { return CanUnloadNow(kServer); }
HRESULT __stdcall QORRegisterServer() { return RegisterServer(kServer); }
HRESULT __stdcall QORUnregisterServer() { return UnregisterServer(kServer); }

}  // extern "C"
