// What a failure at the COM boundary becomes under each policy.
#include "base/win32/Boundary.h"

#include <new>

#include "base/win32/Com.h"

namespace kdr::win32 {

// Turns the exception in flight into the HRESULT that a COM caller sees. HresultOnly rethrows it
// to sort it by type, which works only while a catch block is handling it. AutomationError takes
// it as FailureDetails instead, which feed both SetErrorInfoFrom and HresultOf.
HRESULT HresultOnly::Failed() const noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Failure& failure) {
    const auto number = static_cast<HRESULT>(failure.details().number);
    return FAILED(number) ? number : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT AutomationError::Failed() const noexcept {
  const FailureDetails failure = CurrentFailureDetails();
  SetErrorInfoFrom(failure, iid, source);
  return HresultOf(failure);
}

HRESULT HresultOf(const FailureDetails& failure) noexcept {
  const auto number = static_cast<HRESULT>(failure.number);
  if (FAILED(number)) return number;
  if (failure.number > 0 && failure.number <= 0xFFFF) {
    // Run-time number 75 becomes 0x800A004B, for instance; 0 and positive numbers above 0xFFFF
    // fall through to E_FAIL.
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, static_cast<unsigned>(failure.number));
  }
  return E_FAIL;
}

void SetErrorInfoFrom(const FailureDetails& failure, REFIID iid, const wchar_t* source) noexcept {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(::CreateErrorInfo(create.put()))) return;
  const bool ownSource = !failure.source.empty() && failure.source != kComponentSource;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(ownSource ? failure.source.c_str() : source));
  create->SetDescription(const_cast<LPOLESTR>(failure.description.c_str()));
  create->SetHelpFile(const_cast<LPOLESTR>(failure.helpFile.c_str()));
  create->SetHelpContext(static_cast<DWORD>(failure.helpContext));
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(&info))) ::SetErrorInfo(0, info.Get());
}

}  // namespace kdr::win32
