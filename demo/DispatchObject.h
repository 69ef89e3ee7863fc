// Dual COM objects of the demo host, with IDispatch served from the type
// libraries embedded in the executable (never from the registry).
#pragma once

#include <utility>

#include "component/win32/Com.h"

namespace demo {

using kdr::win32::ComPtr;

// The TYPELIB resources of kdrDemoHost.exe (demo/DemoHost.rc).
enum class EmbeddedTypeLib : int { HostPlatform = 1, zuCommandDriver = 2 };

// The type information through which calls of dual interface iid reach the
// object's table: the interface half, not the dispinterface (whose Invoke
// would come back to IDispatch::Invoke). Throws a Failure when the library
// or the interface is missing.
ComPtr<ITypeInfo> DualInterfaceInfo(EmbeddedTypeLib library, REFIID iid);

// A new object with its one count, as a creation hands it out.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
  ComPtr<T> object;
  *object.GetAddressOf() = new T(std::forward<Args>(args)...);  // mingw's ComPtr::Attach would add a count
  return object;
}

// One host object of dual interface Iface. Apartment threaded: every call
// comes on the host's thread, so the count needs no interlocking.
template <class Iface>
class DispatchObject : public Iface {
 public:
  explicit DispatchObject(REFIID iid) : iid_(iid), info_(DualInterfaceInfo(EmbeddedTypeLib::HostPlatform, iid)) {}
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_) {
      *object = static_cast<Iface*>(this);
    } else {
      *object = OtherInterface(iid);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return info_.CopyTo(info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return ::DispGetIDsOfNames(info_.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    ComPtr<Iface> keepAlive(static_cast<Iface*>(this));  // a member may drop the caller's last count
    return info_->Invoke(static_cast<Iface*>(this), id, flags, params, result, exception, argError);
  }

 protected:
  virtual ~DispatchObject() = default;
  // Interfaces beyond IUnknown, IDispatch and the object's own; no count added.
  virtual void* OtherInterface(REFIID) { return nullptr; }

 private:
  IID iid_;
  ComPtr<ITypeInfo> info_;
  ULONG references_ = 1;
};

}  // namespace demo
