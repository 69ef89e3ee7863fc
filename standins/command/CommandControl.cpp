// The command control zuCommand: holds the host's command object, attaches
// itself to a command object that drives it (IHostCommandSite), and raises
// Initialize, Activate, Deactivate and Terminate on its sinks when the host
// asks through IzuCommandDriver, keeping their order:
// - Initialize comes before the first Activate of a round: an Activate asked
//   for before any Initialize (or after a Terminate) raises Initialize first;
// - Terminate ends a round and comes after its last Activate; a later
//   Activate starts a new round with its own Initialize;
// - while an Activate is being raised, only Deactivate may be (once at a
//   time); while any other event is being raised, none. A request that
//   would break this fails with ERROR_BUSY and raises nothing;
// - an event that the round's state makes pointless (Initialize twice,
//   Deactivate or Terminate before Initialize) is not raised: S_FALSE.
// Finished starts every activation False; the command sets it True to end it.
#include "standins/command/CommandControl.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/win32/Boundary.h"
#include "base/win32/Events.h"
#include "base/win32/Object.h"
#include "base/win32/Server.h"

#include "TXQComndLib.h"
#include "zuCommandDriver.h"

namespace kdr::standins::command {
namespace {

using kdr::win32::AutomationError;
using kdr::win32::Boundary;
using kdr::win32::ComPtr;
using kdr::win32::ConnectionPoint;
using kdr::win32::Dual;
using kdr::win32::Object;

constexpr wchar_t kSource[] = L"TXQComndLib.zuCommand";
constexpr int kCommandLibrary = 1;  // TYPELIB 1: TXQComndLib; 2: zuCommandDriver

constexpr DISPID kInitialize = 1;
constexpr DISPID kActivate = 2;
constexpr DISPID kDeactivate = 3;
constexpr DISPID kTerminate = 4;

const wchar_t* EventName(DISPID id) {
  switch (id) {
    case kInitialize:
      return L"Initialize";
    case kActivate:
      return L"Activate";
    case kDeactivate:
      return L"Deactivate";
    default:
      return L"Terminate";
  }
}

// Which control each command object was last attached to, so that a control
// that goes after another one has taken its command object does not detach
// that one. Keys are the command objects' identities; an entry lasts only
// while its control holds that command object.
class Attachments {
 public:
  static Attachments& OfModule() {
    static Attachments attachments;
    return attachments;
  }
  void Attach(IUnknown* command, const void* control) {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Controls[command] = control;
  }
  // True (and the entry is gone) when command is still attached to control.
  bool Detach(IUnknown* command, const void* control) {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Controls.find(command);
    if (found == m_Controls.end() || found->second != control) return false;
    m_Controls.erase(found);
    return true;
  }

 private:
  std::mutex m_Mutex;
  std::map<IUnknown*, const void*> m_Controls;
};

constexpr DISPID kCommandMember = 1;

bool IsEmpty(const VARIANT& value) {
  if (value.vt == (VT_VARIANT | VT_BYREF)) return value.pvarVal != nullptr && value.pvarVal->vt == VT_EMPTY;
  return value.vt == VT_EMPTY;
}

// _zuCommand's IDispatch, the type library's, except that an empty value
// put into Command stands for no object (the library would refuse it as no
// object type).
class CommandDispatch : public Dual<_zuCommand, kCommandLibrary> {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (id != kCommandMember || !put || params == nullptr || params->cArgs != 1 || !IsEmpty(params->rgvarg[0])) {
      return Dual::Invoke(id, iid, lcid, flags, params, result, exception, argError);
    }
    VARIANT none;
    ::VariantInit(&none);
    none.vt = VT_DISPATCH;
    none.pdispVal = nullptr;
    DISPPARAMS noObject = *params;
    noObject.rgvarg = &none;
    return Dual::Invoke(id, iid, lcid, flags, &noObject, result, exception, argError);
  }

 protected:
  CommandDispatch() = default;
  ~CommandDispatch() = default;
};

class CommandControl final : public Object<CommandControl, CommandDispatch, Dual<IzuCommandDriver, 2>,
                                           IConnectionPointContainer, IProvideClassInfo2, ISupportErrorInfo> {
 public:
  CommandControl() : m_Events(*this, DIID___zuCommand) {}

  void* Interface(REFIID iid) {
    if (iid == IID_IDispatch || iid == IID__zuCommand) return static_cast<_zuCommand*>(this);
    if (iid == IID_IzuCommandDriver) return static_cast<IzuCommandDriver*>(this);
    if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) return static_cast<IProvideClassInfo2*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }

  // ---- _zuCommand ----------------------------------------------------------------

  HRESULT STDMETHODCALLTYPE get_Command(IDispatch** value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return m_Command ? m_Command.CopyTo(value) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Command(IDispatch* value) override { return SetCommand(value); }
  HRESULT STDMETHODCALLTYPE putref_Command(IDispatch* value) override { return SetCommand(value); }
  HRESULT STDMETHODCALLTYPE get_Finished(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = kdr::win32::ToVariantBool(m_Finished);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Finished(VARIANT_BOOL value) override {
    m_Finished = value != VARIANT_FALSE;
    return S_OK;
  }

  // ---- IzuCommandDriver --------------------------------------------------------------

  HRESULT STDMETHODCALLTYPE RaiseInitialize() override {
    return Drive(kInitialize, [&] {
      if (m_Initialized) return S_FALSE;
      m_Initialized = true;
      Fire(kInitialize);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RaiseActivate() override {
    return Drive(kActivate, [&] {
      if (!m_Initialized) {
        m_Initialized = true;
        Fire(kInitialize);
      }
      m_Finished = false;
      Fire(kActivate);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RaiseDeactivate() override {
    return Drive(kDeactivate, [&] {
      if (!m_Initialized) return S_FALSE;
      Fire(kDeactivate);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RaiseTerminate() override {
    return Drive(kTerminate, [&] {
      if (!m_Initialized) return S_FALSE;
      m_Initialized = false;
      Fire(kTerminate);
      return S_OK;
    });
  }

  // ---- Events and class information ------------------------------------------------

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return kdr::win32::EnumPoints({&m_Events}, points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return kdr::win32::FindPoint({&m_Events}, iid, point);
  }
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    return kdr::win32::ProvideClassInfo(kCommandLibrary, CLSID_zuCommand, info);
  }
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override {
    return kdr::win32::ProvideSourceGuid(DIID___zuCommand, kind, guid);
  }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID__zuCommand || iid == IID_IzuCommandDriver ? S_OK : S_FALSE;
  }

 private:
  friend Object;
  // A command object still attached to this control learns that it is gone.
  ~CommandControl() {
    if (m_Site && Attachments::OfModule().Detach(m_CommandIdentity.Get(), this)) m_Site->AttachControl(nullptr);
  }

  // The previous command object, if it was attached to this control, is
  // detached; the new one, if it drives its control, is attached. Giving
  // the same object again changes nothing.
  HRESULT SetCommand(IDispatch* value) {
    return Boundary(AutomationError{IID__zuCommand, kSource}, [&] {
      ComPtr<IDispatch> command(value);
      ComPtr<IUnknown> identity;
      ComPtr<IHostCommandSite> site;
      if (command) {
        kdr::win32::ThrowIfFailed(command.As(&identity));
        static_cast<void>(command.As(&site));  // a command object that does not drive its control is fine
      }
      if (identity.Get() == m_CommandIdentity.Get()) {
        m_Command = command;
        return S_OK;
      }
      ComPtr<IHostCommandSite> previousSite = std::move(m_Site);
      ComPtr<IUnknown> previousIdentity = std::move(m_CommandIdentity);
      ComPtr<IDispatch> previousCommand = std::move(m_Command);
      m_Command = command;
      m_CommandIdentity = identity;
      m_Site = site;
      // Calls out last, on a consistent control: a command object may call
      // back at once.
      if (previousSite && Attachments::OfModule().Detach(previousIdentity.Get(), this)) {
        previousSite->AttachControl(nullptr);
      }
      if (!site) return S_OK;
      Attachments::OfModule().Attach(identity.Get(), this);
      return site->AttachControl(static_cast<IzuCommandDriver*>(this));
    });
  }

  // Runs a request to raise event id, unless the events being raised forbid it.
  template <class Body>
  HRESULT Drive(DISPID id, Body&& body) noexcept {
    ComPtr<IUnknown> keepAlive(static_cast<_zuCommand*>(this));  // a handler may drop the host's last count
    return Boundary(AutomationError{IID_IzuCommandDriver, kSource}, [&] {
      if (!m_Raising.empty() && !(m_Raising.back() == kActivate && id == kDeactivate)) {
        const DISPID current = m_Raising.back();
        std::wstring why = std::wstring(EventName(current)) + L" is still being raised: ";
        why += current == kActivate ? L"only Deactivate can be raised now" : L"no other event can be raised now";
        Raise(static_cast<std::int32_t>(HRESULT_FROM_WIN32(ERROR_BUSY)), why, kSource);
      }
      return body();
    });
  }

  void Fire(DISPID id) {
    struct Raising {
      std::vector<DISPID>& stack;
      ~Raising() { stack.pop_back(); }
    };
    m_Raising.push_back(id);
    const Raising scope{m_Raising};
    m_Events.Raise(id);
  }

  ConnectionPoint m_Events;  // __zuCommand
  ComPtr<IDispatch> m_Command;
  ComPtr<IUnknown> m_CommandIdentity;
  ComPtr<IHostCommandSite> m_Site;
  bool m_Finished = false;
  bool m_Initialized = false;
  std::vector<DISPID> m_Raising;  // the events being raised, outermost first
};

}  // namespace

HRESULT CreateCommandControl(REFIID iid, void** object) noexcept {
  return kdr::win32::Create<CommandControl>(iid, object);
}

}  // namespace kdr::standins::command
