// The common ground of the host doubles: embedded type libraries, recorded
// calls, failure switches and the connection point.
#include "tests/win32/doubles/ComDoubles.h"

#include <algorithm>
#include <utility>

#include "base/win32/Boundary.h"

namespace kdr::test::win32 {

using kdr::win32::Bstr;
using kdr::win32::ThrowIfFailed;

namespace {

// Release hands the string over, so whoever receives it must free it. Empty text becomes null,
// which is a valid empty BSTR.
BSTR NewText(const std::wstring& text) { return text.empty() ? nullptr : Bstr(text).Release(); }

// GetNames puts the member's own name first and parameter names after it, so one name is enough.
// An unknown id gives an empty name.
std::wstring MemberName(ITypeInfo* info, DISPID id) {
  Bstr name;
  UINT count = 0;
  if (FAILED(info->GetNames(id, name.put(), 1, &count)) || count == 0) return {};
  return name.str();
}

}  // namespace

ComPtr<ITypeInfo> InterfaceInfo(TypeLibrary library, REFIID iid) {
  // The kit is linked into the test executable: its embedded libraries are the executable's.
  return kdr::win32::DualInfo(static_cast<int>(library), iid).table;
}

// ---- Recording and faults --------------------------------------------------------

bool DoubleState::Asked(REFIID iid) const {
  return std::find(interfacesAsked.begin(), interfacesAsked.end(), iid) != interfacesAsked.end();
}

HRESULT DoubleState::Fault(const wchar_t* member) const {
  // The hook runs before the faults are looked up, so it can still switch on a failure for this
  // very call.
  if (const auto action = inside.find(member); action != inside.end() && action->second) action->second();
  const auto found = faults.find(member);
  if (found == faults.end()) return S_OK;
  // Any other kind clears the thread's error info, so that the caller does not pick up what an
  // earlier failure left there.
  if (found->second.kind == HostFault::Kind::ErrorInfo) SetErrorInfoFrom(found->second);
  else ::SetErrorInfo(0, nullptr);
  return found->second.hr;
}

void SetErrorInfoFrom(const HostFault& fault) {
  const FailureDetails details{static_cast<std::int32_t>(fault.hr), fault.source, fault.description, fault.helpFile,
                               static_cast<std::int32_t>(fault.helpContext)};
  kdr::win32::SetErrorInfoFrom(details, GUID_NULL, fault.source.c_str());  // the fault's source, whatever it is
}

InvokeRecord RecordOf(DISPID id, WORD flags, const DISPPARAMS* params) {
  InvokeRecord record;
  record.id = id;
  record.flags = flags;
  if (params == nullptr) return record;
  // Testing before the decrement keeps the unsigned index from wrapping: three arguments are
  // visited as 2, 1, 0, and none at all ends the loop at once.
  for (UINT i = params->cArgs; i-- > 0;) {  // rgvarg holds them last first
    record.kinds.push_back(params->rgvarg[i].vt);
    record.values.emplace_back(params->rgvarg[i]);
  }
  for (UINT i = 0; i < params->cNamedArgs; ++i) record.named.push_back(params->rgdispidNamedArgs[i]);
  return record;
}

void ReplaceText(BSTR* slot, BSTR value) {
  // Takes over the old string from the slot and frees it on return, after the slot already holds
  // the new one.
  Bstr replaced;
  *replaced.put() = std::exchange(*slot, value);
}

HRESULT ApplyInvokeFault(ITypeInfo* info, const std::map<std::wstring, HostFault>& faults, DISPID id,
                         EXCEPINFO* exception) {
  const auto found = faults.find(MemberName(info, id));
  if (found == faults.end()) return S_OK;
  const HostFault& fault = found->second;
  switch (fault.kind) {
    case HostFault::Kind::ErrorInfo:
      // S_OK lets Invoke go on to the member, where Fault then raises the failure.
      return S_OK;  // the member itself fails
    case HostFault::Kind::Hresult:
      ::SetErrorInfo(0, nullptr);
      return fault.hr;
    case HostFault::Kind::Exception:
      if (exception != nullptr) {
        *exception = EXCEPINFO{};
        exception->wCode = fault.wCode;
        // An EXCEPINFO carries its code in wCode or scode, not both: with wCode 0, scode is hr;
        // otherwise scode is 0.
        exception->scode = fault.wCode != 0 ? 0 : fault.hr;
        // The three strings pass to the caller of Invoke, who has to free them.
        exception->bstrSource = NewText(fault.source);
        exception->bstrDescription = NewText(fault.description);
        exception->bstrHelpFile = NewText(fault.helpFile);
        exception->dwHelpContext = fault.helpContext;
      }
      return DISP_E_EXCEPTION;
  }
  return S_OK;
}

HRESULT ApplyInvokeAnswer(ITypeInfo* info, const std::map<std::wstring, VariantValue>& answers, DISPID id,
                          VARIANT* result) {
  if (answers.empty()) return S_FALSE;
  const auto found = answers.find(MemberName(info, id));
  if (found == answers.end()) return S_FALSE;
  // A caller that wants no result still gets S_OK, so the member is not called in this case
  // either.
  if (result == nullptr) return S_OK;
  // VariantCopy first clears the target, so result must be an initialised VARIANT.
  return ::VariantCopy(result, const_cast<VARIANT*>(&*found->second));
}

// ---- ConnectionPointDouble ---------------------------------------------------------

HRESULT ConnectionPointDouble::Advise(IUnknown* sink, DWORD* cookie) {
  // Refused attempts are counted too. A null sink or cookie skips the switch and is left to the
  // base class to answer.
  ++advises;
  if (cookie != nullptr && sink != nullptr && FAILED(failAdvise)) {
    *cookie = 0;
    return failAdvise;
  }
  return ConnectionPoint::Advise(sink, cookie);
}

HRESULT ConnectionPointDouble::Unadvise(DWORD cookie) {
  ++unadvises;
  return ConnectionPoint::Unadvise(cookie);
}

}  // namespace kdr::test::win32
