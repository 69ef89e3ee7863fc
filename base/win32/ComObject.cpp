// Embedded type libraries, HRESULTs of failures and error information.
#include "base/win32/ComObject.h"

#include <new>

namespace kdr::platform::com {

using kdr::win32::Bstr;
using kdr::win32::ThrowIfFailed;

// Loads type libraries embedded in the module and prepares failures for COM callers. DualInfo goes
// through EmbeddedTypeLib to find an interface and throws when a step fails. HresultOf and
// SetErrorInfoFrom are noexcept instead, because Boundary calls them while it handles an
// exception.
ComPtr<ITypeLib> EmbeddedTypeLib(int resource) {
  // "<module>\<n>" names the n-th TYPELIB resource; the bare path the first.
  std::wstring path = kdr::win32::ThisModulePath();
  // Resource 2 gives the module path followed by "\2".
  if (resource != 1) path += L"\\" + std::to_wstring(resource);
  ComPtr<ITypeLib> library;
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.GetAddressOf()));
  return library;
}

DualTypeInfo DualInfo(int resource, REFIID iid) {
  DualTypeInfo info;
  ThrowIfFailed(EmbeddedTypeLib(resource)->GetTypeInfoOfGuid(iid, info.dispatch.GetAddressOf()));
  TYPEATTR* attributes = nullptr;
  ThrowIfFailed(info.dispatch->GetTypeAttr(&attributes));
  // Worked out before ReleaseTypeAttr, after which attributes must not be read.
  const bool dual = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0;
  info.dispatch->ReleaseTypeAttr(attributes);
  if (!dual) {
    // Without a dual pair, one description serves both purposes.
    info.table = info.dispatch;
    return info;
  }
  // Invoke through the dispinterface half would come back to our own Invoke.
  HREFTYPE table = 0;
  // Index -1 asks a dual dispinterface for its other half, the interface with the function table.
  ThrowIfFailed(info.dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &table));
  ThrowIfFailed(info.dispatch->GetRefTypeInfo(table, info.table.GetAddressOf()));
  return info;
}

HRESULT HresultOf(const FailureDetails& failure) noexcept {
  const auto number = static_cast<HRESULT>(failure.number);
  if (FAILED(number)) return number;
  if (failure.number > 0 && failure.number <= 0xFFFF) {
    // Run-time number 13 becomes 0x800A000D, for instance.
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, static_cast<unsigned>(failure.number));
  }
  return E_FAIL;
}

void SetErrorInfoFrom(const FailureDetails& failure, REFIID iid, const wchar_t* source) noexcept {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(::CreateErrorInfo(create.GetAddressOf()))) return;
  const bool ownSource = !failure.source.empty() && failure.source != kComponentSource;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(ownSource ? failure.source.c_str() : source));
  create->SetDescription(const_cast<LPOLESTR>(failure.description.c_str()));
  create->SetHelpFile(const_cast<LPOLESTR>(failure.helpFile.c_str()));
  create->SetHelpContext(static_cast<DWORD>(failure.helpContext));
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(&info))) ::SetErrorInfo(0, info.Get());
}

// Release empties the temporary, so its destructor frees nothing and the caller owns the string.
BSTR NewBstr(const std::wstring& text) { return Bstr(text).Release(); }

}  // namespace kdr::platform::com
