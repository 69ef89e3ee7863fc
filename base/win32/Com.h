// COM values for every Windows file: the COM pointer, owned BSTRs and
// VARIANTs, VARIANTs made for arguments, the translation of HRESULTs into
// failures, and COM on a thread for a scope.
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

// A BSTR's text ("" for null).
inline std::wstring Text(BSTR value) { return value ? std::wstring(value, ::SysStringLen(value)) : std::wstring(); }

// A new BSTR holding text, for an [out] argument; throws bad_alloc.
BSTR NewBstr(const std::wstring& text);

inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// An owned VARIANT, cleared on destruction. A copy is deep; one made from a
// VARIANT by reference holds what that points to.
class Variant {
 public:
  Variant() { ::VariantInit(&value_); }
  explicit Variant(const VARIANT& source);
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  ~Variant() { ::VariantClear(&value_); }
  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }
  const VARIANT* operator->() const { return &value_; }
  VARIANT* put() {
    ::VariantClear(&value_);
    return &value_;
  }
  // The text of a BSTR value, "" for any other kind (no conversion).
  std::wstring Text() const { return value_.vt == VT_BSTR ? win32::Text(value_.bstrVal) : std::wstring(); }

 private:
  VARIANT value_;
};

// VARIANTs for arguments, of each kind the contract passes. They borrow:
// the caller keeps a string or object alive for the call, and nothing in
// them is freed.
VARIANT BoolVariant(bool value);  // an automation Boolean (True is -1)
VARIANT ShortVariant(SHORT value);
VARIANT LongVariant(LONG value);
VARIANT TextVariant(BSTR text);
VARIANT ObjectVariant(IDispatch* object);
VARIANT OmittedVariant();  // an optional argument not supplied
VARIANT TextReference(BSTR* slot);
VARIANT ObjectReference(IDispatch** slot);

// The system's message for an HRESULT, without its line break; "" when it
// has none.
std::wstring SystemMessage(HRESULT hr);

// The failure a failed HRESULT stands for. With an EXCEPINFO (from
// IDispatch::Invoke) or the thread's IErrorInfo, the host's details travel
// whole; otherwise the number is the HRESULT and the description the
// system's message for it.
FailureDetails FailureFromHresult(HRESULT hr, const EXCEPINFO* info = nullptr);

// Throws kdr::Failure when hr failed.
inline void ThrowIfFailed(HRESULT hr, const EXCEPINFO* info = nullptr) {
  if (FAILED(hr)) throw Failure(FailureFromHresult(hr, info));
}

// COM on this thread for the scope, in a single-threaded apartment as the
// host's UI thread has it. A thread whose COM is already started in another
// mode keeps it: status() says so, and nothing is undone.
class ComApartment {
 public:
  ComApartment() : status_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(status_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT status() const { return status_; }

 private:
  HRESULT status_;
};

}  // namespace kdr::win32
