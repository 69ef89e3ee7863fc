// The host's controls with events: the command control and the directory
// walker, created by programmatic id, with the core's handlers advised on
// their event interfaces.
#include "host/win32/Win32Host.h"

#include <atomic>

#include "base/win32/Com.h"
#include "base/win32/Dispatch.h"
#include "TXQComndLib.h"
#include "kdrDirWalk412.h"

namespace kdr::host::win32 {

using kdr::win32::AsObject;
using kdr::win32::Bstr;
using kdr::win32::CallMethod;
using kdr::win32::ComBoundary;
using kdr::win32::ComPtr;
using kdr::win32::GetProperty;
using kdr::win32::IdOfName;
using kdr::win32::PutObjectProperty;
using kdr::win32::PutProperty;
using kdr::win32::ThrowIfFailed;
using kdr::win32::Variant;

namespace {

// Member ids of the host contract.
constexpr DISPID kCommand = 1;
constexpr DISPID kFinished = 3;
constexpr DISPID kInitialize = 1;
constexpr DISPID kActivate = 2;
constexpr DISPID kDeactivate = 3;
constexpr DISPID kTerminate = 4;
constexpr DISPID kRecursive = 0x68030000;
constexpr DISPID kWalkLimit = 0x68030001;
constexpr DISPID kWalk = 0x60030004;
constexpr DISPID kItemFound = 1;

// ---- Event sinks -------------------------------------------------------------

// The object a control calls with its events. It lives by its own count, not
// the adapter's: the control may hold it, or be inside one of its calls, when
// the adapter goes, so the adapter detaches it first and a detached sink
// ignores whatever still arrives.
class EventSink : public IDispatch {
 public:
  explicit EventSink(const IID& events) : events_(events) {}
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  virtual void Detach() noexcept = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == events_) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    if (ids != nullptr) {
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;  // events are called by id only
    }
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT* argError) override {
    if (result != nullptr) ::VariantInit(result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ComPtr<IDispatch> keepAlive(this);  // the handler may destroy the adapter, and with it the last other count
    return ComBoundary([&] { return Dispatch(id, params != nullptr ? *params : none, argError); });
  }

 protected:
  virtual ~EventSink() = default;
  // Runs the handler of event id; never called once detached.
  virtual HRESULT Dispatch(DISPID id, const DISPPARAMS& params, UINT* argError) = 0;

 private:
  const IID& events_;
  std::atomic<ULONG> references_{1};
};

class CommandSink final : public EventSink {
 public:
  explicit CommandSink(CommandEvents& target) : EventSink(DIID___zuCommand), target_(&target) {}
  void Detach() noexcept override { target_ = nullptr; }

 private:
  HRESULT Dispatch(DISPID id, const DISPPARAMS&, UINT*) override {
    if (target_ == nullptr) return S_OK;
    switch (id) {
      case kInitialize: target_->zuCommand1_Initialize(); return S_OK;
      case kActivate: target_->zuCommand1_Activate(); return S_OK;
      case kDeactivate: target_->zuCommand1_Deactivate(); return S_OK;
      case kTerminate: target_->zuCommand1_Terminate(); return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

  CommandEvents* target_;
};

// A text argument of an event: by value, by reference, or a variant by
// reference holding either.
bool TextArgument(const VARIANT& argument, std::wstring& text) {
  const VARIANT* value = &argument;
  if (value->vt == (VT_VARIANT | VT_BYREF)) {
    if (value->pvarVal == nullptr) return false;
    value = value->pvarVal;
  }
  BSTR raw = nullptr;
  if (value->vt == VT_BSTR) raw = value->bstrVal;
  else if (value->vt == (VT_BSTR | VT_BYREF) && value->pbstrVal != nullptr) raw = *value->pbstrVal;
  else return false;
  text.assign(raw != nullptr ? raw : L"", raw != nullptr ? ::SysStringLen(raw) : 0);
  return true;
}

class WalkerSink final : public EventSink {
 public:
  explicit WalkerSink(WalkerEvents& target) : EventSink(DIID___DirWalk), target_(&target) {}
  void Detach() noexcept override { target_ = nullptr; }

 private:
  HRESULT Dispatch(DISPID id, const DISPPARAMS& params, UINT* argError) override {
    if (target_ == nullptr) return S_OK;
    if (id != kItemFound) return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != 3 || params.rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
    // The arguments arrive last first: rgvarg[2] is ParentPath.
    std::wstring texts[3];
    for (UINT i = 0; i < 3; ++i) {
      if (!TextArgument(params.rgvarg[2 - i], texts[i])) {
        if (argError != nullptr) *argError = 2 - i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    target_->DirWalk1_ItemFound(texts[0], texts[1], texts[2]);
    return S_OK;
  }

  WalkerEvents* target_;
};

// ---- Connections -------------------------------------------------------------

// One advised sink on a source's connection point; unadvised on destruction.
class Connection {
 public:
  Connection(IUnknown* source, REFIID events, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> container;
    ThrowIfFailed(source->QueryInterface(IID_IConnectionPointContainer,
                                         reinterpret_cast<void**>(container.GetAddressOf())));
    ThrowIfFailed(container->FindConnectionPoint(events, point_.GetAddressOf()));
    if (!point_) ThrowIfFailed(CONNECT_E_NOCONNECTION);
    ThrowIfFailed(point_->Advise(sink, &cookie_));
  }
  ~Connection() { point_->Unadvise(cookie_); }  // a failure here leaves nothing for us to do
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

template <class Sink, class Target>
ComPtr<Sink> MakeSink(Target& target) {
  ComPtr<Sink> sink;
  *sink.GetAddressOf() = new Sink(target);  // takes its one count (mingw's ComPtr::Attach would add one)
  return sink;
}

ComPtr<IDispatch> CreateByProgId(const wchar_t* progId) {
  return CreateHostObject<IDispatch>(ClassOfProgId(progId), IID_IDispatch);
}

// ---- Command control ---------------------------------------------------------

class Win32CommandControl final : public CommandControl {
 public:
  explicit Win32CommandControl(CommandEvents& events)
      : control_(CreateByProgId(L"TXQComndLib.zuCommand")),
        sink_(MakeSink<CommandSink>(events)),
        connection_(control_.Get(), DIID___zuCommand, sink_.Get()) {}
  ~Win32CommandControl() override { sink_->Detach(); }  // before the connection goes, so no late event arrives

  void SetCommand(std::shared_ptr<HostCommand> command) override {
    IDispatch* object = nullptr;
    if (command) {
      object = CommandDispatch(*command);
      if (object == nullptr) Raise(err::kTypeMismatch);
    }
    PutObjectProperty(control_.Get(), IdOfName(control_.Get(), L"Command"), object);
  }

  std::shared_ptr<HostCommand> Command() override {
    Variant value;
    GetProperty(control_.Get(), kCommand, value.get());
    return WrapHostCommand(AsObject(*value).Get());
  }

  void SetFinished(bool value) override { PutProperty(control_.Get(), kFinished, kdr::win32::BoolVariant(value)); }

 private:
  ComPtr<IDispatch> control_;
  ComPtr<CommandSink> sink_;
  Connection connection_;
};

// ---- Directory walker --------------------------------------------------------

class Win32DirWalker final : public DirWalker {
 public:
  explicit Win32DirWalker(WalkerEvents& events)
      : walker_(CreateByProgId(L"kdrDirWalk412.DirWalk")),
        sink_(MakeSink<WalkerSink>(events)),
        connection_(walker_.Get(), DIID___DirWalk, sink_.Get()) {}
  ~Win32DirWalker() override { sink_->Detach(); }

  void SetRecursive(bool value) override { PutProperty(walker_.Get(), kRecursive, kdr::win32::BoolVariant(value)); }

  void SetWalkLimit(std::int16_t value) override {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    PutProperty(walker_.Get(), kWalkLimit, v);
  }

  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    Bstr patternText(pattern);
    Bstr folderText;
    BSTR* folderSlot = folderText.put();  // the walker may replace it; folderText frees what is left
    *folderSlot = Bstr(folder).Release();
    VARIANT modeArg, patternArg, folderArg;
    ::VariantInit(&modeArg);
    modeArg.vt = VT_I4;
    modeArg.lVal = mode;
    ::VariantInit(&patternArg);
    patternArg.vt = VT_BSTR;
    patternArg.bstrVal = patternText.get();
    ::VariantInit(&folderArg);
    folderArg.vt = VT_BSTR | VT_BYREF;
    folderArg.pbstrVal = folderSlot;
    CallMethod(walker_.Get(), kWalk, {modeArg, patternArg, folderArg});
    folder = folderText.str();
  }

 private:
  ComPtr<IDispatch> walker_;
  ComPtr<WalkerSink> sink_;
  Connection connection_;
};

}  // namespace

std::unique_ptr<CommandControl> Win32HostPlatform::CreateCommandControl(CommandEvents& sink) {
  return std::make_unique<Win32CommandControl>(sink);
}

std::unique_ptr<DirWalker> Win32HostPlatform::CreateDirWalker(WalkerEvents& sink) {
  return std::make_unique<Win32DirWalker>(sink);
}

}  // namespace kdr::host::win32
