// The common ground of the host doubles: embedded type libraries, recorded
// calls, failure switches and the connection point.
#include "tests/win32/doubles/ComDoubles.h"

#include <algorithm>

namespace kdr::test::win32 {

using kdr::win32::Bstr;
using kdr::win32::ThrowIfFailed;

namespace {

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) ThrowIfFailed(HRESULT_FROM_WIN32(::GetLastError()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

BSTR NewText(const std::wstring& text) { return text.empty() ? nullptr : Bstr(text).Release(); }

std::wstring MemberName(ITypeInfo* info, DISPID id) {
  Bstr name;
  UINT count = 0;
  if (FAILED(info->GetNames(id, name.put(), 1, &count)) || count == 0) return {};
  return name.str();
}

}  // namespace

ComPtr<ITypeLib> LoadEmbeddedTypeLib(TypeLibrary library) {
  // "<module>\<n>" names the n-th TYPELIB resource of a module.
  const std::wstring path = ExecutablePath() + L"\\" + std::to_wstring(static_cast<int>(library));
  ComPtr<ITypeLib> lib;
  ThrowIfFailed(::LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.GetAddressOf()));
  return lib;
}

ComPtr<ITypeInfo> InterfaceInfo(TypeLibrary library, REFIID iid) {
  const auto lib = LoadEmbeddedTypeLib(library);
  ComPtr<ITypeInfo> info;
  ThrowIfFailed(lib->GetTypeInfoOfGuid(iid, info.GetAddressOf()));
  TYPEATTR* attributes = nullptr;
  ThrowIfFailed(info->GetTypeAttr(&attributes));
  const bool dualDispatch = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(attributes);
  if (!dualDispatch) return info;
  // Invoke on the dispinterface half would call IDispatch::Invoke again.
  HREFTYPE table = 0;
  ThrowIfFailed(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &table));
  ComPtr<ITypeInfo> tableInfo;
  ThrowIfFailed(info->GetRefTypeInfo(table, tableInfo.GetAddressOf()));
  return tableInfo;
}

// ---- VariantValue --------------------------------------------------------------

VariantValue::VariantValue(const VARIANT& source) {
  ::VariantInit(&value_);
  ThrowIfFailed(::VariantCopyInd(&value_, const_cast<VARIANT*>(&source)));
}

VariantValue::VariantValue(const VariantValue& other) {
  ::VariantInit(&value_);
  ThrowIfFailed(::VariantCopy(&value_, const_cast<VARIANT*>(&other.value_)));
}

VariantValue& VariantValue::operator=(const VariantValue& other) {
  if (this != &other) ThrowIfFailed(::VariantCopy(&value_, const_cast<VARIANT*>(&other.value_)));
  return *this;
}

std::wstring VariantValue::Text() const {
  if (value_.vt != VT_BSTR || value_.bstrVal == nullptr) return {};
  return std::wstring(value_.bstrVal, ::SysStringLen(value_.bstrVal));
}

// ---- Recording and faults --------------------------------------------------------

bool DoubleState::Asked(REFIID iid) const {
  return std::find(interfacesAsked.begin(), interfacesAsked.end(), iid) != interfacesAsked.end();
}

HRESULT DoubleState::Fault(const wchar_t* member) const {
  const auto found = faults.find(member);
  if (found == faults.end()) return S_OK;
  if (found->second.kind == HostFault::Kind::ErrorInfo) SetErrorInfoFrom(found->second);
  else ::SetErrorInfo(0, nullptr);
  return found->second.hr;
}

void SetErrorInfoFrom(const HostFault& fault) {
  ComPtr<ICreateErrorInfo> create;
  ThrowIfFailed(::CreateErrorInfo(create.GetAddressOf()));
  create->SetGUID(GUID_NULL);
  create->SetSource(const_cast<LPOLESTR>(fault.source.c_str()));
  create->SetDescription(const_cast<LPOLESTR>(fault.description.c_str()));
  create->SetHelpFile(const_cast<LPOLESTR>(fault.helpFile.c_str()));
  create->SetHelpContext(fault.helpContext);
  ComPtr<IErrorInfo> info;
  ThrowIfFailed(create.As(&info));
  ::SetErrorInfo(0, info.Get());
}

InvokeRecord RecordOf(DISPID id, WORD flags, const DISPPARAMS* params) {
  InvokeRecord record;
  record.id = id;
  record.flags = flags;
  if (params == nullptr) return record;
  for (UINT i = params->cArgs; i-- > 0;) {  // rgvarg holds them last first
    record.kinds.push_back(params->rgvarg[i].vt);
    record.values.emplace_back(params->rgvarg[i]);
  }
  for (UINT i = 0; i < params->cNamedArgs; ++i) record.named.push_back(params->rgdispidNamedArgs[i]);
  return record;
}

HRESULT ApplyInvokeFault(ITypeInfo* info, const std::map<std::wstring, HostFault>& faults, DISPID id,
                         EXCEPINFO* exception) {
  const auto found = faults.find(MemberName(info, id));
  if (found == faults.end()) return S_OK;
  const HostFault& fault = found->second;
  switch (fault.kind) {
    case HostFault::Kind::ErrorInfo:
      return S_OK;  // the member itself fails
    case HostFault::Kind::Hresult:
      ::SetErrorInfo(0, nullptr);
      return fault.hr;
    case HostFault::Kind::Exception:
      if (exception != nullptr) {
        *exception = EXCEPINFO{};
        exception->wCode = fault.wCode;
        exception->scode = fault.wCode != 0 ? 0 : fault.hr;
        exception->bstrSource = NewText(fault.source);
        exception->bstrDescription = NewText(fault.description);
        exception->bstrHelpFile = NewText(fault.helpFile);
        exception->dwHelpContext = fault.helpContext;
      }
      return DISP_E_EXCEPTION;
  }
  return S_OK;
}

// ---- ConnectionPointDouble ---------------------------------------------------------

HRESULT ConnectionPointDouble::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPointDouble::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT ConnectionPointDouble::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

HRESULT ConnectionPointDouble::Advise(IUnknown* sink, DWORD* cookie) {
  ++advises;
  if (cookie == nullptr || sink == nullptr) return E_POINTER;
  *cookie = 0;
  if (FAILED(failAdvise)) return failAdvise;
  ComPtr<IDispatch> events;
  if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(events.GetAddressOf()))) || !events) {
    return CONNECT_E_CANNOTCONNECT;
  }
  *cookie = nextCookie_++;
  sinks_[*cookie] = events;
  return S_OK;
}

HRESULT ConnectionPointDouble::Unadvise(DWORD cookie) {
  ++unadvises;
  return sinks_.erase(cookie) == 1 ? S_OK : CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPointDouble::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}

std::vector<ComPtr<IDispatch>> ConnectionPointDouble::Sinks() const {
  std::vector<ComPtr<IDispatch>> out;
  for (const auto& [cookie, sink] : sinks_) out.push_back(sink);
  return out;
}

std::vector<HRESULT> ConnectionPointDouble::Raise(DISPID id, std::vector<VARIANT> arguments) {
  std::reverse(arguments.begin(), arguments.end());  // IDispatch takes them last first
  std::vector<HRESULT> results;
  for (const auto& sink : Sinks()) {  // a handler may unadvise, or advise another
    DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), nullptr, static_cast<UINT>(arguments.size()),
                      0};
    VARIANT result;
    ::VariantInit(&result);
    EXCEPINFO exception{};
    UINT argError = 0;
    results.push_back(sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception,
                                   &argError));
    ::VariantClear(&result);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
  }
  return results;
}

}  // namespace kdr::test::win32
