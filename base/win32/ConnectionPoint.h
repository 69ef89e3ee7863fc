// Events of the host platform's controls: a connection point per event
// interface, raised synchronously on every advised sink, and the class
// information through which a client finds the default source.
#pragma once

#include <initializer_list>
#include <map>
#include <vector>

#include "base/win32/ComObject.h"

namespace kdr::platform::com {

// One connection point of an object, for one event dispinterface. It is part
// of its container: its count is the container's.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer& container, REFIID events) : container_(container), events_(events) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return container_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return container_.Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer for the event interface itself.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  // Not offered (as IConnectionPoint allows).
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  // Calls event id, arguments in natural order (first first), on every sink
  // advised when the event starts, one after the other, and returns when all
  // have returned. A sink's failure is its own: the others are still called.
  // Handlers may advise, unadvise and raise again; one may also drop the
  // last count of the owner, so the owner holds a count of its own across
  // the call.
  void Raise(DISPID id, std::vector<VARIANT> arguments = {});

  REFIID Events() const { return events_; }
  std::size_t Connections() const { return sinks_.size(); }

 private:
  IConnectionPointContainer& container_;
  IID events_;
  std::map<DWORD, ComPtr<IDispatch>> sinks_;
  DWORD nextCookie_ = 1;
};

// IConnectionPointContainer::FindConnectionPoint and EnumConnectionPoints
// over an object's points.
HRESULT FindPoint(std::initializer_list<ConnectionPoint*> points, REFIID iid, IConnectionPoint** point);
HRESULT EnumPoints(std::initializer_list<ConnectionPoint*> points, IEnumConnectionPoints** result);

// IProvideClassInfo2 of an object: its class from the type library embedded
// as TYPELIB `resource`, and its default source.
HRESULT ProvideClassInfo(int resource, REFCLSID clsid, ITypeInfo** info);
HRESULT ProvideSourceGuid(REFIID defaultSource, DWORD kind, GUID* guid);

}  // namespace kdr::platform::com
