// The host's controls with events: the command control and the directory
// walker, created by programmatic id, with the core's handlers advised on
// their event interfaces.
#include "host/win32/Win32Host.h"

#include <map>

#include "base/win32/Com.h"
#include "base/win32/Dispatch.h"
#include "base/win32/Events.h"
#include "TXQComndLib.h"
#include "kdrDirWalk412.h"

namespace kdr::host::win32 {

using kdr::win32::AsObject;
using kdr::win32::Bstr;
using kdr::win32::CallMethod;
using kdr::win32::ComPtr;
using kdr::win32::EventSubscription;
using kdr::win32::GetProperty;
using kdr::win32::IdOfName;
using kdr::win32::PutObjectProperty;
using kdr::win32::PutProperty;
using kdr::win32::Variant;

namespace {

// Member ids of the host contract.
constexpr DISPID kCommand = 1;
constexpr DISPID kFinished = 3;
// These four number the events of the command control's event interface, a separate numbering from
// its members: 1 is the Command property on the control but Initialize on its events, and 3 is
// Finished on the one and Deactivate on the other.
constexpr DISPID kInitialize = 1;
constexpr DISPID kActivate = 2;
constexpr DISPID kDeactivate = 3;
constexpr DISPID kTerminate = 4;
constexpr DISPID kRecursive = 0x68030000;
constexpr DISPID kWalkLimit = 0x68030001;
constexpr DISPID kWalk = 0x60030004;
constexpr DISPID kItemFound = 1;

// ---- Event handlers ----------------------------------------------------------

using Handlers = std::map<DISPID, kdr::win32::EventSink::Handler>;

// An event without arguments: the handler, then S_OK.
template <class Handler>
kdr::win32::EventSink::Handler NoArguments(Handler handler) {
  // The handler is captured by value because the returned function is stored and called long after
  // this call has ended. The event's arguments are ignored, not checked.
  return [handler](const DISPPARAMS&, UINT*) {
    handler();
    return S_OK;
  };
}

Handlers CommandHandlers(CommandEvents& target) {
  // Each handler keeps only a reference to target, so target must outlive the subscription that
  // holds this map.
  return {{kInitialize, NoArguments([&target] { target.zuCommand1_Initialize(); })},
          {kActivate, NoArguments([&target] { target.zuCommand1_Activate(); })},
          {kDeactivate, NoArguments([&target] { target.zuCommand1_Deactivate(); })},
          {kTerminate, NoArguments([&target] { target.zuCommand1_Terminate(); })}};
}

// ItemFound(ParentPath, FolderName, FileName): three texts.
HRESULT ItemFound(WalkerEvents& target, const DISPPARAMS& params, UINT* argError) {
  // The count is checked before any indexing, because the loop below reads rgvarg[2] down to
  // rgvarg[0].
  if (params.cArgs != 3 || params.rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
  // The arguments arrive last first: rgvarg[2] is ParentPath.
  std::wstring texts[3];
  for (UINT i = 0; i < 3; ++i) {
    auto text = kdr::win32::TextArgument(params.rgvarg[2 - i]);
    if (!text) {
      // The position reported is the one in rgvarg, not the one in the event's signature: a bad
      // FolderName has i = 1 and reports 1, a bad ParentPath has i = 0 and reports 2.
      if (argError != nullptr) *argError = 2 - i;
      return DISP_E_TYPEMISMATCH;
    }
    texts[i] = std::move(*text);
  }
  // Reached only when all three texts were converted, so the core never sees a half-read item. The
  // call is synchronous: the walker waits in its Walk until the core's handler returns.
  target.DirWalk1_ItemFound(texts[0], texts[1], texts[2]);
  return S_OK;
}

Handlers WalkerHandlers(WalkerEvents& target) {
  return {{kItemFound,
           [&target](const DISPPARAMS& params, UINT* argError) { return ItemFound(target, params, argError); }}};
}

// Both steps can throw: the id lookup with 429 when the id is unknown, the creation with its own
// failure. A constructor that calls this therefore leaves no half-made control behind.
ComPtr<IDispatch> CreateByProgId(const wchar_t* progId) {
  return CreateHostObject<IDispatch>(ClassOfProgId(progId), IID_IDispatch);
}

// ---- Command control ---------------------------------------------------------

class Win32CommandControl final : public CommandControl {
 public:
  // The control has to exist before its events can be subscribed to, and members are initialised
  // in the order of their declaration, not of this list. Events can arrive once m_Events is built,
  // so the sink passed in must be ready by then.
  explicit Win32CommandControl(CommandEvents& events)
      : m_Control(CreateByProgId(L"TXQComndLib.zuCommand")),
        m_Events(m_Control.Get(), DIID___zuCommand, CommandHandlers(events)) {}

  void SetCommand(std::shared_ptr<HostCommand> command) override {
    IDispatch* object = nullptr;
    // A null command is put as a null object. A command that is there but was not made by
    // WrapHostCommand has no host object to hand over and is refused with a type mismatch, before
    // the control is touched.
    if (command) {
      object = CommandDispatch(*command);
      if (object == nullptr) Raise(err::kTypeMismatch);
    }
    PutObjectProperty(m_Control.Get(), IdOfName(m_Control.Get(), L"Command"), object);
  }

  std::shared_ptr<HostCommand> Command() override {
    Variant value;
    // Wraps whatever the control holds now, so each call gives a new wrapper, not the pointer once
    // passed to SetCommand; compare the objects behind them, not the wrappers. An empty property
    // gives null.
    GetProperty(m_Control.Get(), kCommand, value.get());
    return WrapHostCommand(AsObject(*value).Get());
  }

  void SetFinished(bool value) override { PutProperty(m_Control.Get(), kFinished, kdr::win32::BoolVariant(value)); }

 private:
  // Keep m_Control before m_Events: destruction runs in reverse, so the sink is unadvised while
  // the control is still held.
  ComPtr<IDispatch> m_Control;
  EventSubscription m_Events;  // __zuCommand
};

// ---- Directory walker --------------------------------------------------------

class Win32DirWalker final : public DirWalker {
 public:
  // As with the command control, the walker is created first and then subscribed to, and events
  // must not outlive the sink.
  explicit Win32DirWalker(WalkerEvents& events)
      : m_Walker(CreateByProgId(L"kdrDirWalk412.DirWalk")),
        m_Events(m_Walker.Get(), DIID___DirWalk, WalkerHandlers(events)) {}

  void SetRecursive(bool value) override { PutProperty(m_Walker.Get(), kRecursive, kdr::win32::BoolVariant(value)); }

  void SetWalkLimit(std::int16_t value) override {
    PutProperty(m_Walker.Get(), kWalkLimit, kdr::win32::ShortVariant(value));
  }

  // folder goes in and comes back: the walker gets its text by reference and may change it.
  // ItemFound is raised inside the call, so the core's handler runs before Walk returns. If the
  // call throws, folder keeps the text it had.
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    Bstr patternText(pattern);
    Bstr folderText;
    BSTR* folderSlot = folderText.put();  // the walker may replace it; folderText frees what is left
    *folderSlot = Bstr(folder).Release();
    // The arguments stand here in the order of the signature: mode, pattern, folder. The pattern's
    // string must live until the call is over, which is why it has a variable of its own.
    CallMethod(m_Walker.Get(), kWalk,
               {kdr::win32::LongVariant(mode), kdr::win32::TextVariant(patternText.get()),
                kdr::win32::TextReference(folderSlot)});
    folder = folderText.str();
  }

 private:
  ComPtr<IDispatch> m_Walker;
  EventSubscription m_Events;  // __DirWalk
};

}  // namespace

std::unique_ptr<CommandControl> Win32HostPlatform::CreateCommandControl(CommandEvents& sink) {
  return std::make_unique<Win32CommandControl>(sink);
}

std::unique_ptr<DirWalker> Win32HostPlatform::CreateDirWalker(WalkerEvents& sink) {
  return std::make_unique<Win32DirWalker>(sink);
}

}  // namespace kdr::host::win32
