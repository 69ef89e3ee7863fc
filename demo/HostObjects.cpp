// The demo host's objects: what each member of the host contract does in a
// drawing application that shows its open documents.
#include "demo/HostObjects.h"

namespace demo {

using kdr::win32::Bstr;
using kdr::win32::ComBoundary;

namespace {

// The embedded type library's path: "<module>\<n>" names its n-th TYPELIB resource.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // The call returns the length without the terminator when the path fits, and the whole buffer
    // size when it was cut short. So n equal to the size means doubling and asking again: 260,
    // then 520, then 1040 characters.
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) kdr::win32::ThrowIfFailed(HRESULT_FROM_WIN32(::GetLastError()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The caller owns the returned string: Release takes it out of the temporary Bstr, which would
// otherwise free it at the end of the statement.
HRESULT ReturnText(const std::wstring& text, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = Bstr(text).Release();
  return S_OK;
}

// CopyTo asks the object for IDispatch, so the caller receives a count of its own and the member
// that holds the object keeps its count.
template <class T>
HRESULT ReturnObject(const ComPtr<T>& object, IDispatch** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  return object.CopyTo(value);
}

}  // namespace

ComPtr<ITypeInfo> DualInterfaceInfo(EmbeddedTypeLib library, REFIID iid) {
  using kdr::win32::ThrowIfFailed;
  // HostPlatform gives "<module>\1" and zuCommandDriver "<module>\2"; the enum's numbers must
  // therefore stay equal to the resource numbers.
  const std::wstring path = ModulePath() + L"\\" + std::to_wstring(static_cast<int>(library));
  ComPtr<ITypeLib> lib;
  // REGKIND_NONE loads the library without registering it.
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.GetAddressOf()));
  ComPtr<ITypeInfo> info;
  ThrowIfFailed(lib->GetTypeInfoOfGuid(iid, info.GetAddressOf()));
  TYPEATTR* attributes = nullptr;
  ThrowIfFailed(info->GetTypeAttr(&attributes));
  // The answer is copied out first, because the attributes may not be read once ReleaseTypeAttr
  // has given them back.
  const bool dispatchHalf = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(attributes);
  if (!dispatchHalf) return info;
  HREFTYPE table = 0;
  // For a dual interface, index -1 names the other half of the pair: from the dispinterface it
  // leads to the interface with the function table.
  ThrowIfFailed(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &table));
  ComPtr<ITypeInfo> tableInfo;
  ThrowIfFailed(info->GetRefTypeInfo(table, tableInfo.GetAddressOf()));
  return tableInfo;
}

// ---- Documents and follow-up ---------------------------------------------------------

HRESULT HostFollowUp::FollowUp() {
  ++model_->followUps;
  model_->Changed();
  return S_OK;
}

HRESULT HostDocuments::Add(BSTR templatePath, VARIANT, IDispatch** document) {
  // The body builds strings and objects, which can throw, and no exception may cross a COM call;
  // hence ComBoundary.
  return ComBoundary([&] {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    // A null BSTR counts as an empty string. The stored length is used, so a null character inside
    // the text does not cut it.
    const std::wstring path = templatePath ? std::wstring(templatePath, ::SysStringLen(templatePath)) : L"";
    // Noted before the document is made, so the request stays on record even if the creation
    // fails.
    model_->addCalls.push_back(path);
    // A real application would open the template; this one only shows that it was asked to.
    const auto made = MakeObject<HostDocument>();
    // The number comes from the size before the insertion: an empty list gives "Drawing1", the
    // next call "Drawing2". The model keeps name and path, not the document object, whose life is
    // up to the caller.
    model_->documents.push_back({L"Drawing" + std::to_wstring(model_->documents.size() + 1), path});
    model_->Changed();
    return made.CopyTo(document);
  });
}

// ---- The application ---------------------------------------------------------------------

HostApplication::HostApplication(std::shared_ptr<HostModel> model)
    : DispatchObject(IID_IHostApplication),
      model_(std::move(model)),
      documents_(MakeObject<HostDocuments>(model_)),
      followUp_(MakeObject<HostFollowUp>(model_)) {}

HRESULT HostApplication::get_DialogDismissed(VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = model_->dialogDismissed ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT HostApplication::put_DialogDismissed(VARIANT_BOOL value) {
  // Any non-zero value counts as true, so a caller's 1 is read back as VARIANT_TRUE (-1).
  model_->dialogDismissed = value != VARIANT_FALSE;
  model_->Changed();
  return S_OK;
}

HRESULT HostApplication::get_FollowUpObject(IDispatch** value) { return ReturnObject(followUp_, value); }
HRESULT HostApplication::get_Documents(IDispatch** value) { return ReturnObject(documents_, value); }

HRESULT HostApplication::get_ApplicationKeyName(BSTR* value) {
  return ComBoundary([&] { return ReturnText(model_->applicationKeyName, value); });
}

HRESULT HostApplication::get_PrimaryTemplatePath(BSTR* value) {
  return ComBoundary([&] { return ReturnText(model_->primaryTemplatePath, value); });
}

HRESULT HostApplication::get_hwnd(LONG* value) {
  if (value == nullptr) return E_POINTER;
  // Window handles are 32-bit values on every Windows the host runs on.
  *value = static_cast<LONG>(reinterpret_cast<LONG_PTR>(model_->mainWindow));
  return S_OK;
}

// ---- The command -----------------------------------------------------------------------------

HRESULT HostCommand::get_QORApplication(IDispatch** application) { return ReturnObject(application_, application); }

HRESULT HostCommand::AttachControl(IzuCommandDriver* control) {
  return ComBoundary([&] {
    // The pointer is passed on without a count taken here, and null goes through as well, since it
    // reports a detachment. With no callback set the call still succeeds.
    if (model_->controlAttached) model_->controlAttached(control);
    return S_OK;
  });
}

}  // namespace demo
