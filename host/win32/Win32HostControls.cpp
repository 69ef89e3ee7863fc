// The host's controls with events: the command control and the directory
// walker, created by programmatic id and held as a form's container holds a
// control, with the core's handlers bound to their events by name.
#include "host/win32/Win32Host.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/ScopeGuard.h"
#include "base/win32/Com.h"
#include "base/win32/ControlSite.h"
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

// Member ids of the host contract; those of the events are the stand-ins',
// used only for a control whose class information names no event interface.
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

// A handler of the event of this name, which the contract's own event
// interface raises with this member id.
struct NamedHandler {
  const wchar_t* name;
  DISPID contractId;
  kdr::win32::EventSink::Handler handler;
};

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

std::vector<NamedHandler> CommandHandlers(CommandEvents& target) {
  return {{L"Initialize", kInitialize, NoArguments([&target] { target.zuCommand1_Initialize(); })},
          {L"Activate", kActivate, NoArguments([&target] { target.zuCommand1_Activate(); })},
          {L"Deactivate", kDeactivate, NoArguments([&target] { target.zuCommand1_Deactivate(); })},
          {L"Terminate", kTerminate, NoArguments([&target] { target.zuCommand1_Terminate(); })}};
}

// ItemFound's texts, kept from one event to the next: a library is a
// hundred thousand events, whose texts fit in the room the last ones left.
// A set for each event under way, as a handler may start walks that raise
// more inside it.
struct ItemTexts {
  std::vector<std::unique_ptr<std::array<std::wstring, 3>>> sets;
  std::size_t inUse = 0;
};

// ItemFound(ParentPath, FolderName, FileName): three texts, by position.
HRESULT ItemFound(WalkerEvents& target, ItemTexts& kept, const DISPPARAMS& params, UINT* argError) {
  if (params.cArgs != 3 || params.rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
  if (kept.inUse == kept.sets.size()) kept.sets.push_back(std::make_unique<std::array<std::wstring, 3>>());
  std::array<std::wstring, 3>& texts = *kept.sets[kept.inUse++];
  const ScopeGuard done([&kept] { --kept.inUse; });
  // The arguments arrive last first: rgvarg[2] is ParentPath.
  for (UINT i = 0; i < 3; ++i) {
    if (!kdr::win32::TextArgumentInto(params.rgvarg[2 - i], texts[i])) {
      if (argError != nullptr) *argError = 2 - i;
      return DISP_E_TYPEMISMATCH;
    }
  }
  target.DirWalk1_ItemFound(texts[0], texts[1], texts[2]);
  return S_OK;
}

std::vector<NamedHandler> WalkerHandlers(WalkerEvents& target) {
  return {{L"ItemFound", kItemFound,
           [&target, kept = std::make_shared<ItemTexts>()](const DISPPARAMS& params, UINT* argError) {
             return ItemFound(target, *kept, params, argError);
           }}};
}

// ---- A control on the dialog ----------------------------------------------------

// A control created by its programmatic id and held as a form's container
// holds it: sited where it asks to be, its events bound by name to the
// member ids of the default source its class information describes (a
// control that describes none is taken to raise the contract's interface),
// and what it raises beyond them ignored. Unadvised, closed and unsited, in
// that order, when it goes.
class HostControl {
 public:
  HostControl(const wchar_t* progId, REFIID contractEvents, std::vector<NamedHandler> handlers, ContainerWindow window)
      : m_Class(ClassOfProgId(progId)),
        m_Control(CreateHostObject<IDispatch>(m_Class, IID_IDispatch)),
        m_Site(m_Control.Get(), reinterpret_cast<HWND>(window)) {
    const auto source = kdr::win32::FindDefaultSource(m_Control.Get(), m_Class);
    Handlers bound;
    for (auto& handler : handlers) {
      const std::optional<DISPID> id = source ? source->IdOf(handler.name) : handler.contractId;
      if (id) bound.emplace(*id, std::move(handler.handler));
    }
    m_Events.emplace(m_Control.Get(), source ? source->iid : contractEvents, std::move(bound));
  }

  IDispatch* get() const { return m_Control.Get(); }

 private:
  CLSID m_Class;
  ComPtr<IDispatch> m_Control;
  kdr::win32::SitedControl m_Site;
  std::optional<EventSubscription> m_Events;
};

// ---- Command control ---------------------------------------------------------

class Win32CommandControl final : public CommandControl {
 public:
  Win32CommandControl(CommandEvents& events, ContainerWindow window)
      : m_Control(L"TXQComndLib.zuCommand", DIID___zuCommand, CommandHandlers(events), window) {}

  void SetCommand(std::shared_ptr<HostCommand> command) override {
    IDispatch* object = nullptr;
    if (command) {
      object = CommandDispatch(*command);
      if (object == nullptr) Raise(err::kTypeMismatch);
    }
    PutObjectProperty(m_Control.get(), IdOfName(m_Control.get(), L"Command"), object);
  }

  std::shared_ptr<HostCommand> Command() override {
    Variant value;
    GetProperty(m_Control.get(), kCommand, value.get());
    return WrapHostCommand(AsObject(*value).Get());
  }

  void SetFinished(bool value) override { PutProperty(m_Control.get(), kFinished, kdr::win32::BoolVariant(value)); }

 private:
  HostControl m_Control;
};

// ---- Directory walker --------------------------------------------------------

class Win32DirWalker final : public DirWalker {
 public:
  Win32DirWalker(WalkerEvents& events, ContainerWindow window)
      : m_Walker(L"kdrDirWalk412.DirWalk", DIID___DirWalk, WalkerHandlers(events), window) {}

  void SetRecursive(bool value) override { PutProperty(m_Walker.get(), kRecursive, kdr::win32::BoolVariant(value)); }

  void SetWalkLimit(std::int16_t value) override {
    PutProperty(m_Walker.get(), kWalkLimit, kdr::win32::ShortVariant(value));
  }

  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    Bstr patternText(pattern);
    Bstr folderText;
    BSTR* folderSlot = folderText.put();  // the walker may replace it; folderText frees what is left
    *folderSlot = Bstr(folder).Release();
    CallMethod(m_Walker.get(), kWalk,
               {kdr::win32::LongVariant(mode), kdr::win32::TextVariant(patternText.get()),
                kdr::win32::TextReference(folderSlot)});
    folder = folderText.str();
  }

 private:
  HostControl m_Walker;
};

}  // namespace

std::unique_ptr<CommandControl> Win32HostPlatform::CreateCommandControl(CommandEvents& sink, ContainerWindow window) {
  return std::make_unique<Win32CommandControl>(sink, window);
}

std::unique_ptr<DirWalker> Win32HostPlatform::CreateDirWalker(WalkerEvents& sink, ContainerWindow window) {
  return std::make_unique<Win32DirWalker>(sink, window);
}

}  // namespace kdr::host::win32
