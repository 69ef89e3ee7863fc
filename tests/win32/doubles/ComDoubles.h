// The common ground of the in-process doubles of the host pieces: dual
// objects whose IDispatch is served from the contract's type libraries and
// records every call, failure switches in the host's own forms, and a
// connection point that raises events.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Com.h"

namespace kdr::test::win32 {

using kdr::win32::ComPtr;

// The TYPELIB resources of the test executable (tests/win32/doubles/HostTypeLibs.rc).
enum class TypeLibrary : int { HostPlatform = 1, TXQComndLib = 2, kdrDirWalk412 = 3 };

// The type library embedded in the test executable.
ComPtr<ITypeLib> LoadEmbeddedTypeLib(TypeLibrary library);

// The type information of interface iid for calls through its table: for a
// dual interface the interface half, not the dispinterface.
ComPtr<ITypeInfo> InterfaceInfo(TypeLibrary library, REFIID iid);

// A new object with its one count, as COM creation hands it out.
template <class T, class... Args>
ComPtr<T> Make(Args&&... args) {
  ComPtr<T> object;
  *object.GetAddressOf() = new T(std::forward<Args>(args)...);  // mingw's ComPtr::Attach adds a count
  return object;
}

// An owned copy of a VARIANT; by-reference values are copied as what they
// point to.
class VariantValue {
 public:
  VariantValue() { ::VariantInit(&value_); }
  explicit VariantValue(const VARIANT& source);
  VariantValue(const VariantValue& other);
  VariantValue& operator=(const VariantValue& other);
  ~VariantValue() { ::VariantClear(&value_); }
  const VARIANT& operator*() const { return value_; }
  const VARIANT* operator->() const { return &value_; }
  std::wstring Text() const;  // a BSTR's text, "" for anything else

 private:
  VARIANT value_;
};

// One IDispatch::Invoke as the double received it, arguments in natural
// order (first argument first).
struct InvokeRecord {
  DISPID id = 0;
  WORD flags = 0;
  std::vector<VARTYPE> kinds;         // as passed, VT_BYREF kept
  std::vector<VariantValue> values;   // dereferenced copies
  std::vector<DISPID> named;
};

// How a failing member of a double fails.
struct HostFault {
  enum class Kind {
    ErrorInfo,  // the member sets the thread's error info and returns hr (the type library's Invoke then
                // answers DISP_E_EXCEPTION with that information)
    Exception,  // Invoke itself answers DISP_E_EXCEPTION with an EXCEPINFO (wCode if set, else scode hr)
    Hresult,    // Invoke itself returns hr, with no information
  };
  Kind kind = Kind::ErrorInfo;
  HRESULT hr = E_FAIL;
  WORD wCode = 0;
  std::wstring source;
  std::wstring description;
  std::wstring helpFile;
  DWORD helpContext = 0;
};

// The shared part of every double: the count, the interfaces asked for, the
// failure switches by member name.
class DoubleState {
 public:
  std::vector<IID> interfacesAsked;
  std::vector<std::wstring> namesAsked;  // GetIDsOfNames, in order
  std::vector<InvokeRecord> invokes;
  bool hideInterface = false;             // answer E_NOINTERFACE for the double's own interface
  std::map<std::wstring, HostFault> faults;  // by member name

  ULONG References() const { return references_; }
  bool Asked(REFIID iid) const;

 protected:
  // For a member reached through the table: the failure of member, if it is
  // switched to fail (S_OK otherwise).
  HRESULT Fault(const wchar_t* member) const;

  ULONG references_ = 1;
};

// In a member of a double reached through the table: return its failure if
// it is switched to fail.
#define KDR_FAIL_IF_SWITCHED(member)                      \
  if (const HRESULT hr_ = Fault(member); FAILED(hr_)) { \
    return hr_;                                           \
  }

// Sets the thread's error info from a fault.
void SetErrorInfoFrom(const HostFault& fault);

// A dual object of interface Iface whose IDispatch is the type library's.
template <class Iface>
class DispatchDouble : public Iface, public DoubleState {
 public:
  DispatchDouble(TypeLibrary library, REFIID iid) : iid_(iid), info_(InterfaceInfo(library, iid)) {}
  DispatchDouble(const DispatchDouble&) = delete;
  DispatchDouble& operator=(const DispatchDouble&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    interfacesAsked.push_back(iid);
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || (iid == iid_ && !hideInterface)) {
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
    info_.CopyTo(info);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) namesAsked.emplace_back(names[i]);
    return ::DispGetIDsOfNames(info_.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
    Record(id, flags, params);
    if (const HRESULT hr = InvokeFault(id, exception); hr != S_OK) return hr;
    ComPtr<Iface> keepAlive(static_cast<Iface*>(this));
    return info_->Invoke(static_cast<Iface*>(this), id, flags, params, result, exception, argError);
  }

 protected:
  virtual ~DispatchDouble() = default;
  // Interfaces beyond IUnknown, IDispatch and the double's own; no count added.
  virtual void* OtherInterface(REFIID) { return nullptr; }

 private:
  void Record(DISPID id, WORD flags, const DISPPARAMS* params);
  // A fault of kind Exception or Hresult switched on for member id.
  HRESULT InvokeFault(DISPID id, EXCEPINFO* exception);

  IID iid_;
  ComPtr<ITypeInfo> info_;
};

// Implementation helpers shared by every DispatchDouble.
InvokeRecord RecordOf(DISPID id, WORD flags, const DISPPARAMS* params);
HRESULT ApplyInvokeFault(ITypeInfo* info, const std::map<std::wstring, HostFault>& faults, DISPID id,
                         EXCEPINFO* exception);

template <class Iface>
void DispatchDouble<Iface>::Record(DISPID id, WORD flags, const DISPPARAMS* params) {
  invokes.push_back(RecordOf(id, flags, params));
}

template <class Iface>
HRESULT DispatchDouble<Iface>::InvokeFault(DISPID id, EXCEPINFO* exception) {
  return ApplyInvokeFault(info_.Get(), faults, id, exception);
}

// A connection point for one event interface, part of its container: its
// count is the owner's. Advise asks the sink for the event interface, as a
// control does.
class ConnectionPointDouble final : public IConnectionPoint {
 public:
  ConnectionPointDouble(IUnknown& owner, IConnectionPointContainer& container, REFIID events)
      : owner_(owner), container_(container), events_(events) {}
  ConnectionPointDouble(const ConnectionPointDouble&) = delete;
  ConnectionPointDouble& operator=(const ConnectionPointDouble&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_.Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  // Calls event id on every sink advised when the event starts, arguments in
  // natural order; the HRESULT of each call, in order.
  std::vector<HRESULT> Raise(DISPID id, std::vector<VARIANT> arguments = {});
  std::vector<ComPtr<IDispatch>> Sinks() const;
  std::size_t Connections() const { return sinks_.size(); }
  REFIID Events() const { return events_; }

  int advises = 0;
  int unadvises = 0;
  HRESULT failAdvise = S_OK;  // switch: Advise answers this instead

 private:
  IUnknown& owner_;
  IConnectionPointContainer& container_;
  IID events_;
  std::map<DWORD, ComPtr<IDispatch>> sinks_;
  DWORD nextCookie_ = 1;
};

}  // namespace kdr::test::win32
