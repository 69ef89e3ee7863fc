// COM helpers for the Windows adapters: the COM pointer, owned BSTRs and
// VARIANTs, the translation of HRESULTs into failures, and the boundary that
// keeps every failure from crossing into a caller.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <wrl/client.h>

#include "base/Failure.h"
#include "base/win32/WinApi.h"

namespace kdr::win32 {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

inline const wchar_t* W(const std::wstring& s) { return s.c_str(); }

// An owned BSTR. Release() hands it over; the address operator frees first.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::wstring_view text);
  ~Bstr() { ::SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  BSTR get() const { return value_; }
  BSTR* put() {
    ::SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  BSTR Release() { return std::exchange(value_, nullptr); }
  std::wstring str() const { return value_ ? std::wstring(value_, ::SysStringLen(value_)) : std::wstring(); }

 private:
  BSTR value_ = nullptr;
};

// An owned VARIANT, cleared on destruction.
class Variant {
 public:
  Variant() { ::VariantInit(&value_); }
  ~Variant() { ::VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }
  VARIANT* put() {
    ::VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

// The failure a failed HRESULT stands for. With an EXCEPINFO (from
// IDispatch::Invoke) or the thread's IErrorInfo, the host's details travel
// whole; otherwise the number is the HRESULT and the description the
// system's message for it.
FailureDetails FailureFromHresult(HRESULT hr, const EXCEPINFO* info = nullptr);

// Throws kdr::Failure when hr failed.
inline void ThrowIfFailed(HRESULT hr, const EXCEPINFO* info = nullptr) {
  if (FAILED(hr)) throw Failure(FailureFromHresult(hr, info));
}

// Runs body at a COM boundary: no exception leaves it. bad_alloc becomes
// E_OUTOFMEMORY, a Failure with a failed HRESULT number that HRESULT, and
// anything else E_FAIL.
template <class Body>
HRESULT ComBoundary(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Failure& failure) {
    const auto number = static_cast<HRESULT>(failure.details().number);
    return FAILED(number) ? number : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace kdr::win32
