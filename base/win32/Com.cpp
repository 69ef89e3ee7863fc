// COM helpers: owned strings and the translation of failed HRESULTs.
#include "base/win32/Com.h"

namespace kdr::win32 {

Bstr::Bstr(std::wstring_view text) : value_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
  if (value_ == nullptr && !text.empty()) throw std::bad_alloc();
}

namespace {

std::wstring SystemMessage(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"Automation error";
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

std::wstring Take(BSTR& s) {
  std::wstring out = s ? std::wstring(s, ::SysStringLen(s)) : std::wstring();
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
    if (::GetErrorInfo(0, errorInfo.GetAddressOf()) == S_OK && errorInfo) {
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
  return details;
}

}  // namespace kdr::win32
