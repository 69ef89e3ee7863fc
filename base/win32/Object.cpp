// Embedded type libraries and the two halves of a dual interface.
#include "base/win32/Object.h"

#include "base/win32/Handle.h"

namespace kdr::win32 {

ComPtr<ITypeLib> EmbeddedTypeLib(int resource) {
  // "<module>\<n>" names the n-th TYPELIB resource; the bare path the first.
  std::wstring path = ThisModulePath();
  if (resource != 1) path += L"\\" + std::to_wstring(resource);
  ComPtr<ITypeLib> library;
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()));
  return library;
}

DualTypeInfo DualInfo(int resource, REFIID iid) {
  DualTypeInfo info;
  ThrowIfFailed(EmbeddedTypeLib(resource)->GetTypeInfoOfGuid(iid, info.dispatch.put()));
  TYPEATTR* held = nullptr;
  ThrowIfFailed(info.dispatch->GetTypeAttr(&held));
  const UniqueTypeAttr attributes(held, info.dispatch.Get());
  const bool dual = held->typekind == TKIND_DISPATCH && (held->wTypeFlags & TYPEFLAG_FDUAL) != 0;
  if (!dual) {
    info.table = info.dispatch;
    return info;
  }
  HREFTYPE table = 0;
  ThrowIfFailed(info.dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &table));
  ThrowIfFailed(info.dispatch->GetRefTypeInfo(table, info.table.put()));
  return info;
}

}  // namespace kdr::win32
