// The in-process server: one table of a DLL's classes and type libraries
// feeds the class factory, the unload test and registration under
// HKEY_CLASSES_ROOT.
#pragma once

#include <functional>
#include <span>

#include "base/win32/Boundary.h"
#include "base/win32/Object.h"

namespace kdr::win32 {

struct ServerClass {
  const CLSID* clsid;
  const wchar_t* progId;
  const wchar_t* name;  // the class's name, the default value of its keys
  const GUID* library;  // the type library that describes it
  // Makes an object (or hands out the one there is) and asks it for iid.
  HRESULT (*create)(REFIID iid, void** object);
};

struct ServerLibrary {
  int resource;  // TYPELIB resource number
  const GUID* id;
  // Registered with the DLL's folder as its help folder; a library with no
  // help file may go without one.
  bool helpFolder = true;
};

struct Server {
  std::span<const ServerClass> classes;
  std::span<const ServerLibrary> libraries;
  // Whether a class factory holds the DLL while it lives, or only its
  // LockServer(TRUE) does.
  bool factoryHoldsModule = true;
  // Runs when CanUnloadNow answers S_OK: nothing of the DLL is alive any more.
  void (*unloading)() noexcept = nullptr;
};

// Creates a T and asks it for iid, at the COM boundary.
template <class T>
HRESULT Create(REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return Boundary(HresultOnly{}, [&] { return Make<T>()->QueryInterface(iid, object); });
}

// A class factory whose CreateInstance asks create for the object (after
// refusing aggregation); LockServer holds the module.
using Creator = std::function<HRESULT(REFIID iid, void** object)>;
ComPtr<IClassFactory> MakeClassFactory(Creator create, bool holdsModule = true);

// The four exports.
HRESULT GetClassObject(const Server& server, REFCLSID clsid, REFIID iid, void** object) noexcept;
HRESULT CanUnloadNow(const Server& server) noexcept;
// Registers every type library (HKCR\TypeLib, HKCR\Interface) under this
// DLL's path with its resource number, and every class: HKCR\CLSID\{clsid}
// with InprocServer32 (this DLL, apartment threaded), ProgID, TypeLib and
// VERSION, and HKCR\<progId>\CLSID. A registration that fails half-way is
// undone.
HRESULT RegisterServer(const Server& server) noexcept;
// Removes exactly what RegisterServer writes; a programmatic id is removed
// only while it still names this DLL's class. While the class is registered
// in the other width's registry view, the keys both views share stay for it:
// the programmatic id, and of the type library all but this width's entry.
// Nothing there is no failure.
HRESULT UnregisterServer(const Server& server) noexcept;

// The default value of HKCR\path as a text, or "" when there is none or it
// is no string: what a class's registration says (its type library, its
// version, a programmatic id's class).
std::wstring ClassesRootDefault(const std::wstring& path);

}  // namespace kdr::win32
