// The common ground of the host platform's COM servers: counted objects that
// keep their DLL loaded, dual interfaces whose IDispatch is the embedded type
// library's, and the boundary that turns a failure into an HRESULT and the
// thread's error information.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "base/Failure.h"
#include "base/win32/Com.h"
#include "base/win32/ComServer.h"

namespace kdr::platform::com {

using kdr::win32::ComPtr;

// The type library embedded in this DLL as TYPELIB `resource`.
ComPtr<ITypeLib> EmbeddedTypeLib(int resource);

// A dual interface's two descriptions: as a dispinterface (what GetTypeInfo
// hands out) and as a table of functions (what Invoke calls through).
struct DualTypeInfo {
  ComPtr<ITypeInfo> dispatch;
  ComPtr<ITypeInfo> table;
};
DualTypeInfo DualInfo(int resource, REFIID iid);

// A new object with its one count, as COM creation hands it out.
template <class T, class... Args>
ComPtr<T> Make(Args&&... args) {
  ComPtr<T> object;
  *object.GetAddressOf() = new T(std::forward<Args>(args)...);  // mingw's ComPtr::Attach would add a count
  return object;
}

// The HRESULT that stands for a failure: a failed HRESULT as it is, an
// automation run-time number n as 0x800A0000 + n (as automation clients
// expect), anything else E_FAIL.
HRESULT HresultOf(const FailureDetails& failure) noexcept;

// Sets the thread's error information from a failure; source stands in for
// a failure that names none of its own (or the component's).
void SetErrorInfoFrom(const FailureDetails& failure, REFIID iid, const wchar_t* source) noexcept;

// Runs a member's body, which returns an HRESULT, at the COM boundary: no
// exception leaves it; a failure comes back as its HRESULT, with its details
// in the thread's error information (which the type library's Invoke hands
// on to a late-bound caller as EXCEPINFO).
template <class Body>
HRESULT Boundary(REFIID iid, const wchar_t* source, Body&& body) noexcept {
  ::SetErrorInfo(0, nullptr);
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    const FailureDetails failure = CurrentFailureDetails();
    SetErrorInfoFrom(failure, iid, source);
    return HresultOf(failure);
  }
}

// A COM object implementing First and Rest: one count for all of them, held
// as one reference on the DLL. Derived answers Interface(iid) with the
// interface pointer for iid (no count added) or null; IUnknown is First's.
template <class Derived, class First, class... Rest>
class Object : public First, public Rest... {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = iid == IID_IUnknown ? static_cast<First*>(this) : static_cast<Derived*>(this)->Interface(iid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  Object() = default;
  ~Object() = default;

 private:
  std::atomic<ULONG> references_{1};
  kdr::win32::ModuleRef module_;  // DllCanUnloadNow says no while the object lives
};

// IDispatch of the dual interface I, served from the type library embedded
// as TYPELIB `Resource`: names, member ids, argument conversion and error
// information are the library's.
template <class I, int Resource = 1>
class Dual : public I {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return info_.dispatch.CopyTo(info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return ::DispGetIDsOfNames(info_.table.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<I> keepAlive(static_cast<I*>(this));  // a member may drop the caller's last count
    return info_.table->Invoke(static_cast<I*>(this), id, flags, params, result, exception, argError);
  }

 protected:
  Dual() : info_(DualInfo(Resource, __uuidof(I))) {}
  ~Dual() = default;

 private:
  DualTypeInfo info_;
};

// A BSTR's text ("" for null).
inline std::wstring Text(BSTR value) { return value ? std::wstring(value, ::SysStringLen(value)) : std::wstring(); }

// A new BSTR holding text, for an [out] argument.
BSTR NewBstr(const std::wstring& text);

inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace kdr::platform::com
