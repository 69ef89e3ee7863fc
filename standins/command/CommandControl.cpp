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
    case kInitialize: return L"Initialize";
    case kActivate: return L"Activate";
    case kDeactivate: return L"Deactivate";
    default: return L"Terminate";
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
    const std::lock_guard<std::mutex> lock(mutex_);
    controls_[command] = control;
  }
  // True (and the entry is gone) when command is still attached to control.
  bool Detach(IUnknown* command, const void* control) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = controls_.find(command);
    if (found == controls_.end() || found->second != control) return false;
    controls_.erase(found);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<IUnknown*, const void*> controls_;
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

class CommandControl final
    : public Object<CommandControl, CommandDispatch, Dual<IzuCommandDriver, 2>,
                    IConnectionPointContainer, IProvideClassInfo2, ISupportErrorInfo> {
 public:
  CommandControl() : events_(*this, DIID___zuCommand) {}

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
    return command_ ? command_.CopyTo(value) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Command(IDispatch* value) override { return SetCommand(value); }
  HRESULT STDMETHODCALLTYPE putref_Command(IDispatch* value) override { return SetCommand(value); }
  HRESULT STDMETHODCALLTYPE get_Finished(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = kdr::win32::ToVariantBool(finished_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Finished(VARIANT_BOOL value) override {
    finished_ = value != VARIANT_FALSE;
    return S_OK;
  }

  // ---- IzuCommandDriver --------------------------------------------------------------

  HRESULT STDMETHODCALLTYPE RaiseInitialize() override {
    return Drive(kInitialize, [&] {
      if (initialized_) return S_FALSE;
      initialized_ = true;
      Fire(kInitialize);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RaiseActivate() override {
    return Drive(kActivate, [&] {
      if (!initialized_) {
        initialized_ = true;
        Fire(kInitialize);
      }
      finished_ = false;
      Fire(kActivate);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RaiseDeactivate() override {
    return Drive(kDeactivate, [&] {
      if (!initialized_) return S_FALSE;
      Fire(kDeactivate);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RaiseTerminate() override {
    return Drive(kTerminate, [&] {
      if (!initialized_) return S_FALSE;
      initialized_ = false;
      Fire(kTerminate);
      return S_OK;
    });
  }

  // ---- Events and class information ------------------------------------------------

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return kdr::win32::EnumPoints({&events_}, points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return kdr::win32::FindPoint({&events_}, iid, point);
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
    if (site_ && Attachments::OfModule().Detach(commandIdentity_.Get(), this)) site_->AttachControl(nullptr);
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
      if (identity.Get() == commandIdentity_.Get()) {
        command_ = command;
        return S_OK;
      }
      ComPtr<IHostCommandSite> previousSite = std::move(site_);
      ComPtr<IUnknown> previousIdentity = std::move(commandIdentity_);
      ComPtr<IDispatch> previousCommand = std::move(command_);
      command_ = command;
      commandIdentity_ = identity;
      site_ = site;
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
      if (!raising_.empty() && !(raising_.back() == kActivate && id == kDeactivate)) {
        const DISPID current = raising_.back();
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
    raising_.push_back(id);
    const Raising scope{raising_};
    events_.Raise(id);
  }

  ConnectionPoint events_;  // __zuCommand
  ComPtr<IDispatch> command_;
  ComPtr<IUnknown> commandIdentity_;
  ComPtr<IHostCommandSite> site_;
  bool finished_ = false;
  bool initialized_ = false;
  std::vector<DISPID> raising_;  // the events being raised, outermost first
};

}  // namespace

HRESULT CreateCommandControl(REFIID iid, void** object) noexcept {
  return kdr::win32::Create<CommandControl>(iid, object);
}

}  // namespace kdr::standins::command
