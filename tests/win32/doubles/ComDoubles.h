// The common ground of the in-process doubles of the host pieces: dual
// objects on the kit whose IDispatch is served from the contract's type
// libraries and records every call, failure switches in the host's own
// forms, and a connection point that raises events and counts its advises.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Com.h"
#include "base/win32/Events.h"
#include "base/win32/Object.h"

namespace kdr::test::win32 {

using kdr::win32::ComPtr;
using kdr::win32::Make;
// An owned copy of a VARIANT; by-reference values are copied as what they
// point to.
using VariantValue = kdr::win32::Variant;

// The TYPELIB resources of the test executable (tests/win32/doubles/HostTypeLibs.rc).
enum class TypeLibrary : int { HostPlatform = 1, TXQComndLib = 2, kdrDirWalk412 = 3, ForeignPlatform = 4 };

// The type information of interface iid for calls through its table: for a
// dual interface the interface half, not the dispinterface.
ComPtr<ITypeInfo> InterfaceInfo(TypeLibrary library, REFIID iid);

// One IDispatch::Invoke as the double received it, arguments in natural
// order (first argument first).
struct InvokeRecord {
  DISPID id = 0;
  WORD flags = 0;
  std::vector<VARTYPE> kinds;        // as passed, VT_BYREF kept
  std::vector<VariantValue> values;  // dereferenced copies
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

// The shared part of every double: the interfaces asked for, the calls, the
// failure switches by member name, and what a test runs inside a member (the
// host letting go of the command object, say).
class DoubleState {
 public:
  std::vector<IID> interfacesAsked;
  std::vector<std::wstring> namesAsked;  // GetIDsOfNames, in order
  std::vector<InvokeRecord> invokes;
  bool hideInterface = false;                // answer E_NOINTERFACE for the double's own interface
  std::map<std::wstring, HostFault> faults;  // by member name
  // Names GetIDsOfNames does not know (a member the object lacks), and what
  // a property get answers in place of the member, of any kind, by name.
  std::set<std::wstring> unknownNames;
  std::map<std::wstring, VariantValue> answers;
  // By member name; runs inside the member reached through the table, first.
  std::map<std::wstring, std::function<void()>> inside;

  bool Asked(REFIID iid) const;

 protected:
  // For a member reached through the table: the failure of member, if it is
  // switched to fail (S_OK otherwise).
  HRESULT Fault(const wchar_t* member) const;
};

// In a member of a double reached through the table: return its failure if
// it is switched to fail.
#define KDR_FAIL_IF_SWITCHED(member)                      \
  if (const HRESULT m_Hr = Fault(member); FAILED(m_Hr)) { \
    return m_Hr;                                          \
  }

// Sets the thread's error info from a fault.
void SetErrorInfoFrom(const HostFault& fault);

// One Invoke as the double records it.
InvokeRecord RecordOf(DISPID id, WORD flags, const DISPPARAMS* params);

// Puts value (handed over, or null) into an [in, out] BSTR of a caller, as a
// host piece may: what the slot held is freed.
void ReplaceText(BSTR* slot, BSTR value);
// A fault of kind Exception or Hresult switched on for member id: what
// Invoke answers instead of calling it (S_OK: no such fault).
HRESULT ApplyInvokeFault(ITypeInfo* info, const std::map<std::wstring, HostFault>& faults, DISPID id,
                         EXCEPINFO* exception);
// The answer given for member id, copied into result: S_OK, or S_FALSE when
// the member has none.
HRESULT ApplyInvokeAnswer(ITypeInfo* info, const std::map<std::wstring, VariantValue>& answers, DISPID id,
                          VARIANT* result);

// A dual object of interface Iface, described in Library, that also
// implements Rest: the kit's object with the type library's IDispatch, which
// records what it is asked and fails where switched to. IUnknown, IDispatch
// and Iface answer; Rest answer where OtherInterface says so.
template <class Iface, TypeLibrary Library, class... Rest>
class DispatchDouble : public kdr::win32::Object<DispatchDouble<Iface, Library, Rest...>,
                                                 kdr::win32::Dual<Iface, static_cast<int>(Library)>, Rest...>,
                       public DoubleState {
  using Dual = kdr::win32::Dual<Iface, static_cast<int>(Library)>;
  using Base = kdr::win32::Object<DispatchDouble, Dual, Rest...>;

 public:
  using Base::References;

  void* Interface(REFIID iid) {
    interfacesAsked.push_back(iid);
    if (iid == IID_IDispatch || (iid == __uuidof(Iface) && !hideInterface)) return static_cast<Iface*>(this);
    return OtherInterface(iid);
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) namesAsked.emplace_back(names[i]);
    if (count > 0 && unknownNames.count(names[0]) != 0) {
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    return Dual::GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    invokes.push_back(RecordOf(id, flags, params));
    if (const HRESULT hr = ApplyInvokeFault(this->TableInfo(), faults, id, exception); hr != S_OK) return hr;
    if ((flags & DISPATCH_PROPERTYGET) != 0 && ApplyInvokeAnswer(this->TableInfo(), answers, id, result) == S_OK) {
      return S_OK;
    }
    return Dual::Invoke(id, iid, lcid, flags, params, result, exception, argError);
  }

 protected:
  DispatchDouble() = default;
  virtual ~DispatchDouble() = default;
  // Interfaces beyond IUnknown, IDispatch and the double's own; no count added.
  virtual void* OtherInterface(REFIID) { return nullptr; }

 private:
  friend Base;
};

// A connection point for one event interface, part of its container, that
// counts advises and unadvises and can be switched to refuse a sink. Advise
// asks the sink for the event interface, as a control does.
class ConnectionPointDouble final : public kdr::win32::ConnectionPoint {
 public:
  using ConnectionPoint::ConnectionPoint;

  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;

  int advises = 0;
  int unadvises = 0;
  HRESULT failAdvise = S_OK;  // switch: Advise answers this instead
};

}  // namespace kdr::test::win32
