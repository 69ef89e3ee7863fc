// COM values: owned strings, variants and exception information, arguments,
// and the translation of failed HRESULTs.
#include "base/win32/Com.h"

#include <new>

#include "base/win32/Handle.h"

namespace kdr::win32 {

// Gives COM's raw strings, variants and exception records C++ owners, and turns failed HRESULTs
// into FailureDetails. Constructors that allocate throw on failure, while the VARIANT makers only
// fill in a kind and a borrowed value. FailureFromHresult takes its details from an EXCEPINFO if
// it is given one, else from the thread's error object, and falls back on SystemMessage when the
// description is empty.
Bstr::Bstr(std::wstring_view text) : m_Value(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
  // A null result for empty text passes, since a null BSTR counts as an empty string.
  if (m_Value == nullptr && !text.empty()) throw std::bad_alloc();
}

BSTR NewBstr(const std::wstring& text) { return Bstr(text).Release(); }

const EXCEPINFO& ExcepInfo::Filled() {
  if (m_Value.pfnDeferredFillIn != nullptr) {
    m_Value.pfnDeferredFillIn(&m_Value);
    // Clearing the pointer keeps a second call from running the fill-in again over texts already
    // held.
    m_Value.pfnDeferredFillIn = nullptr;
  }
  return m_Value;
}

void ExcepInfo::Clear() noexcept {
  ::SysFreeString(m_Value.bstrSource);
  ::SysFreeString(m_Value.bstrDescription);
  ::SysFreeString(m_Value.bstrHelpFile);
  // Nulls the freed pointers, so that a later Clear does not free them twice.
  m_Value = EXCEPINFO{};
}

// ---- Variants --------------------------------------------------------------------

Variant::Variant(const VARIANT& source) {
  ::VariantInit(&m_Value);
  // VariantCopyInd clears its destination first, hence the VariantInit above. If the copy fails,
  // the constructor throws and the destructor does not run.
  ThrowIfFailed(::VariantCopyInd(&m_Value, const_cast<VARIANT*>(&source)));
}

Variant::Variant(const Variant& other) {
  ::VariantInit(&m_Value);
  ThrowIfFailed(::VariantCopy(&m_Value, const_cast<VARIANT*>(&other.m_Value)));
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) ThrowIfFailed(::VariantCopy(&m_Value, const_cast<VARIANT*>(&other.m_Value)));
  return *this;
}

namespace {

VARIANT Of(VARTYPE kind) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = kind;
  return v;
}

}  // namespace

VARIANT BoolVariant(bool value) {
  VARIANT v = Of(VT_BOOL);
  v.boolVal = ToVariantBool(value);
  return v;
}

VARIANT ShortVariant(SHORT value) {
  VARIANT v = Of(VT_I2);
  v.iVal = value;
  return v;
}

VARIANT LongVariant(LONG value) {
  VARIANT v = Of(VT_I4);
  v.lVal = value;
  return v;
}

VARIANT TextVariant(BSTR text) {
  VARIANT v = Of(VT_BSTR);
  v.bstrVal = text;
  return v;
}

VARIANT ObjectVariant(IDispatch* object) {
  VARIANT v = Of(VT_DISPATCH);
  v.pdispVal = object;
  return v;
}

VARIANT OmittedVariant() {
  VARIANT v = Of(VT_ERROR);
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

VARIANT TextReference(BSTR* slot) {
  VARIANT v = Of(VT_BSTR | VT_BYREF);
  // The callee can replace the caller's BSTR through slot, so slot must stay valid for the whole
  // call.
  v.pbstrVal = slot;
  return v;
}

// ---- Failures ----------------------------------------------------------------------

std::wstring SystemMessage(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const UniqueLocalMemory owned(buffer);
  // n counts characters without the terminator and is 0 on failure, which gives an empty text.
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

namespace {

// The text of a BSTR handed over with an EXCEPINFO, which is freed.
std::wstring Take(BSTR& s) {
  std::wstring out = Text(s);
  ::SysFreeString(s);
  s = nullptr;
  return out;
}

}  // namespace

FailureDetails FailureFromHresult(HRESULT hr, const EXCEPINFO* info) {
  FailureDetails details;
  details.number = static_cast<std::int32_t>(hr);
  if (info != nullptr) {
    EXCEPINFO copy = *info;
    if (copy.pfnDeferredFillIn) copy.pfnDeferredFillIn(&copy);
    details.source = Take(copy.bstrSource);
    details.description = Take(copy.bstrDescription);
    details.helpFile = Take(copy.bstrHelpFile);
    details.helpContext = static_cast<std::int32_t>(copy.dwHelpContext);
    if (copy.scode != 0) details.number = static_cast<std::int32_t>(copy.scode);
    else if (copy.wCode != 0) details.number = copy.wCode;
  } else {
    ComPtr<IErrorInfo> errorInfo;
    if (::GetErrorInfo(0, errorInfo.put()) == S_OK && errorInfo) {
      Bstr source, description, helpFile;
      DWORD context = 0;
      errorInfo->GetSource(source.put());
      errorInfo->GetDescription(description.put());
      errorInfo->GetHelpFile(helpFile.put());
      errorInfo->GetHelpContext(&context);
      details.source = source.str();
      details.description = description.str();
      details.helpFile = helpFile.str();
      details.helpContext = static_cast<std::int32_t>(context);
    }
  }
  if (details.description.empty()) details.description = SystemMessage(hr);
  if (details.description.empty()) details.description = L"Automation error";
  return details;
}

}  // namespace kdr::win32
