// COM objects on the kit: the interfaces of an object behind one IUnknown,
// counted objects that keep their module loaded, the one object of a
// process, and dual interfaces whose IDispatch is the embedded type
// library's.
#pragma once

#include <atomic>
#include <utility>

#include "base/win32/Com.h"
#include "base/win32/ThisModule.h"

namespace kdr::win32 {

// The type library embedded in this module as TYPELIB `resource`.
ComPtr<ITypeLib> EmbeddedTypeLib(int resource);

// A dual interface's two descriptions: as a dispinterface (what GetTypeInfo
// hands out) and as a table of functions (what names are looked up in and
// Invoke calls through: invoking through the dispinterface would come back
// to the object's own Invoke).
struct DualTypeInfo {
  ComPtr<ITypeInfo> dispatch;
  ComPtr<ITypeInfo> table;
};
DualTypeInfo DualInfo(int resource, REFIID iid);

// A new object with its one count, as COM creation hands it out.
template <class T, class... Args>
ComPtr<T> Make(Args&&... args) {
  ComPtr<T> object;
  *object.put() = new T(std::forward<Args>(args)...);  // mingw's ComPtr::Attach would add a count
  return object;
}

namespace detail {

// QueryInterface of an object implementing First and Rest. Derived answers
// Interface(iid) with the interface pointer for iid (no count added) or
// null; it is asked for every iid, and IUnknown it leaves null is First's.
template <class Derived, class First, class... Rest>
class Interfaces : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = static_cast<Derived*>(this)->Interface(iid);
    if (*object == nullptr && iid == IID_IUnknown) *object = static_cast<First*>(this);
    if (*object == nullptr) return E_NOINTERFACE;
    static_cast<First*>(this)->AddRef();
    return S_OK;
  }
};

}  // namespace detail

// A COM object implementing First and Rest: one count for all of them, and
// while it lives one reference on the module, so that DllCanUnloadNow says
// no. Made with its one count (Make), deleted at its last Release. Derived
// gives Interface(iid) (see detail::Interfaces) and lets Object reach its
// destructor.
template <class Derived, class First, class... Rest>
class Object : public detail::Interfaces<Derived, First, Rest...> {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_References;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  // An object that does not hold its module (a class factory whose module
  // is held by LockServer alone) says so.
  enum class Module { kHeld, kNotHeld };
  explicit Object(Module module = Module::kHeld) : m_HoldsModule(module == Module::kHeld) {
    if (m_HoldsModule) AddModuleRef();
  }
  ~Object() {
    if (m_HoldsModule) ReleaseModuleRef();
  }
  ULONG References() const noexcept { return m_References; }

 private:
  std::atomic<ULONG> m_References{1};
  const bool m_HoldsModule;
};

// The one object of its class in a process, never deleted (a static): its
// counts start at none, and while it has any it holds the module.
template <class Derived, class First, class... Rest>
class StaticObject : public detail::Interfaces<Derived, First, Rest...> {
 public:
  StaticObject(const StaticObject&) = delete;
  StaticObject& operator=(const StaticObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override {
    const ULONG now = ++m_References;
    if (now == 1) AddModuleRef();
    return now;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_References;
    if (left == 0) ReleaseModuleRef();
    return left;
  }

 protected:
  StaticObject() = default;
  ~StaticObject() = default;

 private:
  std::atomic<ULONG> m_References{0};
};

// IDispatch of the dual interface I, served from the type library embedded
// as TYPELIB `Resource`: names, member ids, argument conversion and error
// information are the library's. The library is read at the first call that
// needs it, so that a caller of the table of functions alone never loads it.
// Invoke keeps the object alive across the member's call, which may drop the
// caller's last count.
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
    if (const HRESULT hr = Described(); FAILED(hr)) return hr;
    return m_Info.dispatch.CopyTo(info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (const HRESULT hr = Described(); FAILED(hr)) return hr;
    return ::DispGetIDsOfNames(m_Info.table.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (const HRESULT hr = Described(); FAILED(hr)) return hr;
    ComPtr<I> keepAlive(static_cast<I*>(this));
    return m_Info.table->Invoke(static_cast<I*>(this), id, flags, params, result, exception, argError);
  }

 protected:
  Dual() = default;
  ~Dual() = default;
  // The interface's description as a table of functions; null when the
  // library cannot be read.
  ITypeInfo* TableInfo() {
    (void)Described();
    return m_Info.table.Get();
  }

 private:
  HRESULT Described() noexcept {
    if (m_Info.table) return S_OK;
    try {
      m_Info = DualInfo(Resource, __uuidof(I));
      return S_OK;
    } catch (const Failure& failure) {
      const auto hr = static_cast<HRESULT>(failure.details().number);
      return FAILED(hr) ? hr : E_FAIL;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  DualTypeInfo m_Info;
};

}  // namespace kdr::win32
