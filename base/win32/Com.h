// COM values for every Windows file: the COM pointer, owned BSTRs, VARIANTs
// and exception information, VARIANTs made for arguments, the translation of
// HRESULTs into failures, and COM on a thread for a scope.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <wrl/client.h>

#include "base/Failure.h"
#include "base/win32/WinApi.h"

namespace kdr::win32 {

// The one owner of COM pointers: WRL's, whose address for an out-parameter
// lets go of what it holds first, so that a pointer reused for a second call
// does not leak the object of the first. The plain address, which would, is
// not handed out; an in-and-out parameter (the callee sees what is held and
// may replace it) asks for it by name.
template <class T>
class ComPtr : public Microsoft::WRL::ComPtr<T> {
  using Base = Microsoft::WRL::ComPtr<T>;

 public:
  using Base::Base;
  using Base::operator=;
  ComPtr() = default;

  // For an out-parameter: empty first.
  T** put() noexcept { return Base::ReleaseAndGetAddressOf(); }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  // For an in-and-out parameter: what is held, which the callee may release
  // and replace.
  T** InOut() noexcept { return Base::GetAddressOf(); }

 private:
  using Base::GetAddressOf;
  using Base::ReleaseAndGetAddressOf;
};

// An owned BSTR. Release() hands it over; the address operator frees first.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::wstring_view text);
  ~Bstr() { ::SysFreeString(m_Value); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : m_Value(std::exchange(other.m_Value, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(m_Value, other.m_Value);
    return *this;
  }
  BSTR get() const { return m_Value; }
  BSTR* put() {
    ::SysFreeString(m_Value);
    m_Value = nullptr;
    return &m_Value;
  }
  BSTR Release() { return std::exchange(m_Value, nullptr); }
  std::wstring str() const { return m_Value ? std::wstring(m_Value, ::SysStringLen(m_Value)) : std::wstring(); }

 private:
  BSTR m_Value = nullptr;
};

// An EXCEPINFO for IDispatch::Invoke to fill in, its texts freed when it
// goes or is filled in again. Filled() runs the deferred fill-in a callee
// may have left, once.
class ExcepInfo {
 public:
  ExcepInfo() = default;
  ~ExcepInfo() { Clear(); }
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;
  EXCEPINFO* put() {
    Clear();
    return &m_Value;
  }
  const EXCEPINFO& Filled();

 private:
  void Clear() noexcept;
  EXCEPINFO m_Value{};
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
  Variant() { ::VariantInit(&m_Value); }
  explicit Variant(const VARIANT& source);
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  ~Variant() { ::VariantClear(&m_Value); }
  VARIANT* get() { return &m_Value; }
  const VARIANT& operator*() const { return m_Value; }
  const VARIANT* operator->() const { return &m_Value; }
  VARIANT* put() {
    ::VariantClear(&m_Value);
    return &m_Value;
  }
  // The text of a BSTR value, "" for any other kind (no conversion).
  std::wstring Text() const { return m_Value.vt == VT_BSTR ? win32::Text(m_Value.bstrVal) : std::wstring(); }

 private:
  VARIANT m_Value;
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
  ComApartment() : m_Status(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(m_Status)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT status() const { return m_Status; }

 private:
  HRESULT m_Status;
};

}  // namespace kdr::win32
