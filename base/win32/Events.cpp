// Connection points, their enumeration, the class information, and the
// client's sink and connection.
#include "base/win32/Events.h"

#include <algorithm>
#include <array>
#include <cwchar>

#include "base/win32/Boundary.h"
#include "base/win32/Handle.h"
#include "base/win32/Server.h"

namespace kdr::win32 {

// ---- The source's side -------------------------------------------------------------

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
  // The point answers for itself only. The container's interfaces are not reachable from here and
  // have to be fetched through GetConnectionPointContainer.
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = m_Events;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  // The count is taken for the caller, who has to release the container.
  m_Container.AddRef();
  *container = &m_Container;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  ComPtr<IDispatch> events;
  // The sink is asked for the event interface itself, not merely IDispatch, so one written for
  // other events is turned away here. The pointer is then kept as IDispatch, through which the
  // events are raised.
  if (FAILED(sink->QueryInterface(m_Events, events.put_void())) || !events) {
    return CONNECT_E_CANNOTCONNECT;
  }
  *cookie = m_NextCookie++;
  m_Sinks.emplace(*cookie, std::move(events));
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  const auto found = m_Sinks.find(cookie);
  if (found == m_Sinks.end()) return CONNECT_E_NOCONNECTION;
  // The sink goes after the map has forgotten it: its release may call back.
  const ComPtr<IDispatch> leaving(std::move(found->second));
  m_Sinks.erase(found);
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}

// The shared core of Raise and Notify. The arguments must already be in last-to-first order, and
// answer receives each sink's HRESULT, so a failing sink does not stop the others. Every sink is
// handed the same argument array, and gets a result and exception record of its own.
template <class Answer>
void ConnectionPoint::Call(DISPID id, VARIANT* lastFirst, UINT count, Answer&& answer) {
  auto call = [&](IDispatch& sink) {
    DISPPARAMS params{count == 0 ? nullptr : lastFirst, nullptr, count, 0};
    Variant result;
    ExcepInfo exception;
    UINT argError = 0;
    answer(sink.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(), exception.put(),
                       &argError));
  };
  if (m_Sinks.size() == 1) {
    // One sink, as a control's container advises: held across its call,
    // with no list of the sinks made.
    const ComPtr<IDispatch> sink = m_Sinks.begin()->second;
    call(*sink.Get());
    return;
  }
  // Handlers may advise or unadvise while this runs, which would disturb iteration over the map
  // itself, so the loop walks a copy that also holds a count on each sink. With sinks 1, 2 and 3,
  // if the first handler unadvises 2 and advises 4, then 1 and 3 are called and 4 waits for the
  // next event. The map is read again after each handler, so this object has to survive them all.
  const std::vector<std::pair<DWORD, ComPtr<IDispatch>>> sinks(m_Sinks.begin(), m_Sinks.end());
  for (const auto& [cookie, sink] : sinks) {
    if (m_Sinks.count(cookie) == 0) continue;  // unadvised by an earlier handler of this event
    call(*sink.Get());
  }
}

// The vector is taken by value so that it can be reversed without touching the caller's order.
// Results are in call order, and a sink unadvised along the way adds none, so there may be fewer
// results than there were sinks at the start.
std::vector<HRESULT> ConnectionPoint::Raise(DISPID id, std::vector<VARIANT> arguments) {
  std::reverse(arguments.begin(), arguments.end());  // IDispatch takes them last first
  std::vector<HRESULT> results;
  Call(id, arguments.data(), static_cast<UINT>(arguments.size()), [&results](HRESULT hr) { results.push_back(hr); });
  return results;
}

// Does what Raise does but drops the sinks' answers, and needs no heap memory for up to eight
// arguments. Arguments a, b, c are laid out in kept as c, b, a; a ninth argument moves the whole
// list to the vector. Only the slots copied into are meaningful, and Call is told how many there
// are.
void ConnectionPoint::Notify(DISPID id, std::span<const VARIANT> arguments) {
  constexpr std::size_t kKept = 8;  // arguments reversed in place up to this many
  std::array<VARIANT, kKept> kept;
  std::vector<VARIANT> more;
  VARIANT* lastFirst = kept.data();
  if (arguments.size() > kKept) {
    more.resize(arguments.size());
    lastFirst = more.data();
  }
  std::reverse_copy(arguments.begin(), arguments.end(), lastFirst);
  Call(id, lastFirst, static_cast<UINT>(arguments.size()), [](HRESULT) {});
}

// Returns a copy that holds its own counts, so it stays usable when sinks are unadvised
// afterwards.
std::vector<ComPtr<IDispatch>> ConnectionPoint::Sinks() const {
  std::vector<ComPtr<IDispatch>> sinks;
  for (const auto& [cookie, sink] : m_Sinks) sinks.push_back(sink);
  return sinks;
}

// ---- Enumeration of the points -------------------------------------------------

namespace {

// Walks a fixed list of points. The list is set at construction and holds a count on each point;
// m_Next is the only state that moves and never exceeds the size of the list.
class PointEnumerator final : public Object<PointEnumerator, IEnumConnectionPoints> {
 public:
  PointEnumerator(std::vector<ComPtr<IConnectionPoint>> points, std::size_t next)
      : m_Points(std::move(points)), m_Next(next) {}

  void* Interface(REFIID iid) {
    return iid == IID_IEnumConnectionPoints ? static_cast<IEnumConnectionPoints*>(this) : nullptr;
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override {
    // The caller may leave out fetched only when asking for at most one point, since S_OK or
    // S_FALSE then already tells how many came back.
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    // CopyTo hands out each point with a count the caller must release. If two points are left and
    // five are asked for, two slots are written, fetched is 2 and the answer is S_FALSE.
    for (; n < count && m_Next < m_Points.size(); ++n, ++m_Next) m_Points[m_Next].CopyTo(&out[n]);
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    // Clamping to what is left keeps m_Next from passing the end. With three points and m_Next at
    // 1, Skip(5) moves to 3 and returns S_FALSE.
    const std::size_t left = m_Points.size() - m_Next;
    m_Next += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_Next = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    // The copy starts at the current position, not at the beginning, and then moves independently.
    return Boundary(HresultOnly{}, [&] { return Make<PointEnumerator>(m_Points, m_Next).CopyTo(copy); });
  }

 private:
  friend Object;
  ~PointEnumerator() = default;

  std::vector<ComPtr<IConnectionPoint>> m_Points;
  std::size_t m_Next;
};

}  // namespace

// Compares each point's event interface with iid and returns the first match with a count for the
// caller. When none matches, the out pointer stays null.
HRESULT FindPoint(std::initializer_list<ConnectionPoint*> points, REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  for (ConnectionPoint* candidate : points) {
    if (candidate->Events() == iid) {
      candidate->AddRef();
      *point = candidate;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT EnumPoints(std::initializer_list<ConnectionPoint*> points, IEnumConnectionPoints** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return Boundary(HresultOnly{}, [&] {
    // The enumerator gets its own list, since the initializer_list ends with the caller's
    // expression while the client may keep the enumerator much longer.
    std::vector<ComPtr<IConnectionPoint>> held(points.begin(), points.end());
    return Make<PointEnumerator>(std::move(held), 0).CopyTo(result);
  });
}

// ---- Class information -----------------------------------------------------------

HRESULT ProvideClassInfo(int resource, REFCLSID clsid, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  return Boundary(HresultOnly{}, [&] { return EmbeddedTypeLib(resource)->GetTypeInfoOfGuid(clsid, info); });
}

HRESULT ProvideSourceGuid(REFIID defaultSource, DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  *guid = GUID_NULL;
  // This is the only kind of GUID that can be asked for; for any other the caller gets GUID_NULL
  // along with the error.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = defaultSource;
  return S_OK;
}

// ---- The client's side -------------------------------------------------------------

std::optional<DISPID> EventInterface::IdOf(const wchar_t* name) const {
  // A linear search that ignores case and returns the first match.
  for (const auto& [event, id] : events) {
    if (::CompareStringOrdinal(event.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL) return id;
  }
  return std::nullopt;
}

namespace {

// The class's own type information from the library its class key names,
// in the version it names (1.0 when it names none).
ComPtr<ITypeInfo> RegisteredClassInfo(REFCLSID clsid) {
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  wchar_t text[40] = {};
  if (::StringFromGUID2(clsid, text, 40) == 0) return {};
  const std::wstring key = std::wstring(L"CLSID\\") + text;
  GUID library = GUID_NULL;
  const std::wstring libraryText = ClassesRootDefault(key + L"\\TypeLib");
  if (libraryText.empty() || FAILED(::CLSIDFromString(libraryText.c_str(), &library))) return {};
  unsigned major = 1;
  unsigned minor = 0;
  const std::wstring version = ClassesRootDefault(key + L"\\Version");
  // Both halves of the version are hexadecimal, as type libraries are registered: "1.a" means
  // 1.10. Text without both parts, such as "3", gives no class information; only a missing version
  // falls back to 1.0.
  if (!version.empty() && std::swscanf(version.c_str(), L"%x.%x", &major, &minor) != 2) return {};
  ComPtr<ITypeLib> types;
  if (FAILED(
          ::LoadRegTypeLib(library, static_cast<WORD>(major), static_cast<WORD>(minor), LOCALE_NEUTRAL, types.put()))) {
    return {};
  }
  ComPtr<ITypeInfo> info;
  if (FAILED(types->GetTypeInfoOfGuid(clsid, info.put()))) return {};
  return info;
}

// The events of a source interface: a dispinterface, or the dispatch half of
// a dual interface; none for a source called through its table alone.
std::optional<EventInterface> EventsOf(ITypeInfo* source) {
  ComPtr<ITypeInfo> info(source);
  {
    const auto attributes = TypeAttrOf(info.Get());
    if (!attributes) return std::nullopt;
    if (attributes.get()->typekind == TKIND_INTERFACE) {
      if ((attributes.get()->wTypeFlags & TYPEFLAG_FDUAL) == 0) return std::nullopt;
      HREFTYPE dispatchHalf = 0;
      ComPtr<ITypeInfo> half;
      // For a dual interface, index -1 is the documented way to reach its dispinterface half. That
      // half carries the member ids that Invoke is called with.
      if (FAILED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &dispatchHalf)) ||
          FAILED(info->GetRefTypeInfo(dispatchHalf, half.put()))) {
        return std::nullopt;
      }
      info = half;
    } else if (attributes.get()->typekind != TKIND_DISPATCH) {
      return std::nullopt;
    }
  }
  // Read again because info may now be the dispatch half and no longer the interface that was
  // passed in.
  const auto attributes = TypeAttrOf(info.Get());
  if (!attributes) return std::nullopt;
  EventInterface found;
  found.iid = attributes.get()->guid;
  for (UINT i = 0; i < attributes.get()->cFuncs; ++i) {
    const auto function = FuncDescOf(info.Get(), i);
    if (!function) continue;
    Bstr name;
    UINT names = 0;
    // Asking for one name yields the member's own name without its parameters. A function whose
    // name cannot be read is skipped, and the remaining events are still collected.
    if (FAILED(info->GetNames(function.get()->memid, name.put(), 1, &names)) || names == 0) continue;
    found.events.emplace_back(name.str(), function.get()->memid);
  }
  return found;
}

}  // namespace

std::optional<EventInterface> DefaultSourceOf(ITypeInfo* coclass) {
  if (coclass == nullptr) return std::nullopt;
  const auto attributes = TypeAttrOf(coclass);
  if (!attributes || attributes.get()->typekind != TKIND_COCLASS) return std::nullopt;
  for (UINT i = 0; i < attributes.get()->cImplTypes; ++i) {
    INT flags = 0;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
    constexpr INT kDefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    // Both bits are required. IMPLTYPEFLAG_FDEFAULT is 1 and IMPLTYPEFLAG_FSOURCE is 2, so flags
    // of 3 match, while 1 (the default incoming interface) and 2 (a further source) are passed
    // over.
    if ((flags & kDefaultSource) != kDefaultSource) continue;
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> source;
    if (FAILED(coclass->GetRefTypeOfImplType(i, &reference)) ||
        FAILED(coclass->GetRefTypeInfo(reference, source.put()))) {
      return std::nullopt;
    }
    // The first default source decides: if its events cannot be read, the search does not go on to
    // later entries.
    return EventsOf(source.Get());
  }
  return std::nullopt;
}

// Asks the object first and turns to the registered type library only when that yields nothing,
// whether because the object is null, lacks IProvideClassInfo, or describes a class without a
// usable default source.
std::optional<EventInterface> FindDefaultSource(IUnknown* object, REFCLSID clsid) {
  ComPtr<IProvideClassInfo> provider;
  if (object != nullptr && SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo, provider.put_void())) && provider) {
    ComPtr<ITypeInfo> coclass;
    if (SUCCEEDED(provider->GetClassInfo(coclass.put())) && coclass) {
      if (auto found = DefaultSourceOf(coclass.Get())) return found;
    }
  }
  const auto registered = RegisteredClassInfo(clsid);
  return registered ? DefaultSourceOf(registered.Get()) : std::nullopt;
}

// Turns a table of handlers into the single routing function the other constructor takes. An event
// without a handler answers S_OK, so the source does not see an ignored event as a failure.
EventSink::EventSink(REFIID events, std::map<DISPID, Handler> handlers)
    : EventSink(events, [handlers = std::move(handlers)](DISPID id, const DISPPARAMS& params, UINT* argError) {
        const auto found = handlers.find(id);
        return found != handlers.end() ? found->second(params, argError) : S_OK;
      }) {}

HRESULT EventSink::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (ids != nullptr) {
    // Every slot is filled, so a caller that overlooks the error code does not go on with an
    // uninitialised id.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;  // events are called by id only
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                          UINT* argError) {
  // The handlers are not given the result, so it is made a valid empty variant that the source can
  // clear.
  if (result != nullptr) ::VariantInit(result);
  const DISPPARAMS none{nullptr, nullptr, 0, 0};
  ComPtr<IDispatch> keepAlive(this);  // a handler may destroy the owner, and with it the last other count
  return Boundary(HresultOnly{}, [&] {
    // Once the sink is detached, a late event is answered with success and does not reach the
    // handler.
    if (!m_Attached) return S_OK;
    return m_Route(id, params != nullptr ? *params : none, argError);
  });
}

// Finds the source's point for the events and advises the sink on it, throwing at the first step
// that fails. The source must not be null, as it is called at once.
EventConnection::EventConnection(IUnknown* source, REFIID events, IUnknown* sink) {
  ComPtr<IConnectionPointContainer> container;
  ThrowIfFailed(source->QueryInterface(IID_IConnectionPointContainer, container.put_void()));
  ThrowIfFailed(container->FindConnectionPoint(events, m_Point.put()));
  // Covers a source that reports success but returns no point, which the next line would otherwise
  // dereference.
  if (!m_Point) ThrowIfFailed(CONNECT_E_NOCONNECTION);
  ThrowIfFailed(m_Point->Advise(sink, &m_Cookie));
}

// The cookie is set to 0 before the source is called, so a second call, even one made from within
// the first, returns S_OK without unadvising twice.
HRESULT EventConnection::Unadvise() noexcept {
  // A failure here leaves nothing for us to do.
  return m_Cookie != 0 ? m_Point->Unadvise(std::exchange(m_Cookie, 0)) : S_OK;
}

}  // namespace kdr::win32
