// Events over connection points, both sides. A source has a connection
// point per event interface, raised synchronously on every advised sink,
// and the class information through which a client finds the default
// source. A client has a sink that answers an event dispinterface and runs
// a handler per member id, advised for as long as it owns the connection.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Object.h"

namespace kdr::win32 {

// ---- The source's side -------------------------------------------------------

// One connection point of an object, for one event dispinterface. It is part
// of its container: its count is the container's.
class ConnectionPoint : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer& container, REFIID events) : m_Container(container), m_Events(events) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  virtual ~ConnectionPoint() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return m_Container.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_Container.Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer for the event interface itself.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  // Not offered (as IConnectionPoint allows).
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  // Calls event id, arguments in natural order (first first), on every sink
  // advised when the event starts and still advised when its turn comes,
  // one after the other, and returns when all have returned: what each
  // answered, in order. A sink's failure is its own: the others are still
  // called. Handlers may advise, unadvise and raise again; one may also drop
  // the last count of the owner, so the owner holds a count of its own
  // across the call.
  std::vector<HRESULT> Raise(DISPID id, std::vector<VARIANT> arguments = {});
  // The same without the answers, for an event raised by the thousand (a
  // walker's items): with one sink advised, nothing is allocated.
  void Notify(DISPID id, std::span<const VARIANT> arguments);

  REFIID Events() const { return m_Events; }
  std::size_t Connections() const { return m_Sinks.size(); }
  // The sinks advised now, in the order they were.
  std::vector<ComPtr<IDispatch>> Sinks() const;

 private:
  // Calls each sink as Raise says with the arguments last first, giving
  // answer what each answered.
  template <class Answer>
  void Call(DISPID id, VARIANT* lastFirst, UINT count, Answer&& answer);

  IConnectionPointContainer& m_Container;
  IID m_Events;
  std::map<DWORD, ComPtr<IDispatch>> m_Sinks;
  DWORD m_NextCookie = 1;
};

// IConnectionPointContainer::FindConnectionPoint and EnumConnectionPoints
// over an object's points.
HRESULT FindPoint(std::initializer_list<ConnectionPoint*> points, REFIID iid, IConnectionPoint** point);
HRESULT EnumPoints(std::initializer_list<ConnectionPoint*> points, IEnumConnectionPoints** result);

// IProvideClassInfo2 of an object: its class from the type library embedded
// as TYPELIB `resource`, and its default source.
HRESULT ProvideClassInfo(int resource, REFCLSID clsid, ITypeInfo** info);
HRESULT ProvideSourceGuid(REFIID defaultSource, DWORD kind, GUID* guid);

// ---- The client's side -------------------------------------------------------

// An object's event interface as its own type information describes it: the
// interface id to advise on and the member id of each event by name.
struct EventInterface {
  IID iid = IID_NULL;
  std::vector<std::pair<std::wstring, DISPID>> events;  // in the order described
  // The member id of the event name, in any case (automation names are);
  // none when the interface has no such event.
  std::optional<DISPID> IdOf(const wchar_t* name) const;
};

// The default source of object, as a form's container finds it: from the
// object's IProvideClassInfo, else from the type library its class clsid
// registers (HKEY_CLASSES_ROOT\CLSID\{clsid}\TypeLib and Version). None when
// neither describes a default source that is a dispatch interface.
std::optional<EventInterface> FindDefaultSource(IUnknown* object, REFCLSID clsid);
// The same from a class's own type information (TKIND_COCLASS).
std::optional<EventInterface> DefaultSourceOf(ITypeInfo* coclass);

// The object a source calls with the events of one dispinterface: it answers
// IUnknown, IDispatch and the event interface (a sink made for IDispatch
// answers no event interface), by member id only (no type information, no
// names). Every event runs route; a failure that escapes it becomes an
// HRESULT (HresultOnly). It lives by its own count, not its owner's: the
// source may hold it, or be inside one of its calls, when the owner goes, so
// the owner detaches it first and a detached sink ignores whatever still
// arrives (S_OK).
class EventSink final : public Object<EventSink, IDispatch> {
 public:
  // One event: its arguments as IDispatch passes them (last first).
  using Route = std::function<HRESULT(DISPID id, const DISPPARAMS& params, UINT* argError)>;
  using Handler = std::function<HRESULT(const DISPPARAMS& params, UINT* argError)>;
  // Every event to route.
  EventSink(REFIID events, Route route) : m_Events(events), m_Route(std::move(route)) {}
  // Each event to the handler of its member id; any other is ignored
  // (S_OK), as a form ignores the events it has no handler for.
  EventSink(REFIID events, std::map<DISPID, Handler> handlers);

  void* Interface(REFIID iid) {
    return iid == IID_IDispatch || iid == m_Events ? static_cast<IDispatch*>(this) : nullptr;
  }
  // From now on no handler runs. Safe inside a handler: the one running
  // finishes.
  void Detach() noexcept { m_Attached = false; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;

 private:
  friend Object;
  ~EventSink() = default;

  IID m_Events;
  Route m_Route;
  bool m_Attached = true;
};

// One sink advised on a source's connection point for an event interface,
// for the owner's lifetime: unadvised when it goes (or at Unadvise). Throws
// a Failure when the source has no such point or refuses the sink.
class EventConnection {
 public:
  EventConnection(IUnknown* source, REFIID events, IUnknown* sink);
  ~EventConnection() { Unadvise(); }
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  // Ends the connection now; later calls answer S_OK and do nothing.
  HRESULT Unadvise() noexcept;

 private:
  ComPtr<IConnectionPoint> m_Point;
  DWORD m_Cookie = 0;
};

// Handlers of a source's events for the owner's lifetime: a sink made for
// them and advised. When the owner goes the sink is detached before it is
// unadvised, so no event that arrives late (or is under way) runs a handler
// of an owner that is gone.
class EventSubscription {
 public:
  EventSubscription(IUnknown* source, REFIID events, std::map<DISPID, EventSink::Handler> handlers)
      : m_Sink(Make<EventSink>(events, std::move(handlers))), m_Connection(source, events, m_Sink.Get()) {}
  EventSubscription(IUnknown* source, REFIID events, EventSink::Route route)
      : m_Sink(Make<EventSink>(events, std::move(route))), m_Connection(source, events, m_Sink.Get()) {}
  ~EventSubscription() { m_Sink->Detach(); }
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;

 private:
  ComPtr<EventSink> m_Sink;
  EventConnection m_Connection;
};

}  // namespace kdr::win32
