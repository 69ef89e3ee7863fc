// The in-process server side of a host platform DLL: one table of its
// classes and type libraries feeds the class factory, the unload test and
// registration under HKEY_CLASSES_ROOT.
#pragma once

#include <span>

#include "base/win32/ComObject.h"

namespace kdr::platform::com {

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
};

struct Server {
  std::span<const ServerClass> classes;
  std::span<const ServerLibrary> libraries;
};

// Creates a T and asks it for iid, at the COM boundary.
template <class T>
HRESULT Create(REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return kdr::win32::ComBoundary([&] { return Make<T>()->QueryInterface(iid, object); });
}

// The four exports.
HRESULT GetClassObject(const Server& server, REFCLSID clsid, REFIID iid, void** object) noexcept;
HRESULT CanUnloadNow() noexcept;
// Registers every type library (HKCR\TypeLib, HKCR\Interface) and every class:
// HKCR\CLSID\{clsid} with InprocServer32 (this DLL, apartment threaded),
// ProgID, TypeLib and VERSION, and HKCR\<progId>\CLSID. A registration that
// fails half-way is undone.
HRESULT RegisterServer(const Server& server) noexcept;
// Removes exactly what RegisterServer writes; a programmatic id is removed
// only while it still names this DLL's class. Nothing there is no failure.
HRESULT UnregisterServer(const Server& server) noexcept;

}  // namespace kdr::platform::com
