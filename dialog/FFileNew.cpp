// The File New dialog's logic: the command control's events, the ways an
// activation ends, OK, Set as Default and Help, and the last template used.
#include "dialog/FFileNew.h"

#include <utility>

#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "dialog/DialogControls.h"
#include "dialog/ValidatePath.h"
#include "settings/LastTemplate.h"
#include "settings/MI18NUtilities.h"
#include "settings/ResourceLibrary.h"

namespace kdr::dialog {

namespace {

constexpr std::int16_t kEscape = 27;
constexpr std::wstring_view kNormalTemplate = L"\\normal.kdr";

[[noreturn]] void ObjectNotSet() { Raise(err::kObjectNotSet); }

template <class T>
T& Require(T* object) {
  if (object == nullptr) ObjectNotSet();
  return *object;
}

}  // namespace

FFileNew::FFileNew(DialogContext context) : m_Ctx(std::move(context)) {}

FFileNew::~FFileNew() = default;

// ---- Building and closing ---------------------------------------------------

host::CommandControl& FFileNew::zuCommand1() {
  if (const HandlerEntry entry = EnterFromWithin([this] { return !IsBuilt(); })) Build();
  return *m_Command;
}

void FFileNew::Build() {
  WindowAndControls parts;
  parts.window = m_Ctx.dialogs.CreateDialogWindow(*this);
  parts.command = m_Ctx.host.CreateCommandControl(*this, parts.window->hWnd());
  // The extension read by an earlier Initialize, if any: a rebuilt dialog
  // fills as the one before it did.
  parts.browser = std::make_unique<browser::TemplateBrowser>(
      browser::BrowserContext{m_Ctx.sink, m_Ctx.host, m_Ctx.shells, *parts.window, parts.window->TreeView(),
                              parts.window->hWnd(), m_AppExtension, [this] { cmdOK_Click(); }, m_Ctx.keeper});
  m_Window = std::move(parts.window);
  m_Command = std::move(parts.command);
  m_Browser = std::move(parts.browser);
  m_State = State::Built;
  Form_Load();
}

void FFileNew::Close() {
  WindowAndControls closed{std::move(m_Window), std::move(m_Command), std::move(m_Browser)};
  m_State = State::Closed;
  // Nothing the old controls raise reaches the dialog from now on. The command
  // control's adapter may go inside one of the control's own events; the
  // walker goes once no walk of its is under way.
  closed.command.reset();
  if (closed.browser) closed.browser->ReleaseWalker();
  if (closed.window) closed.window->Destroy();  // ends a modal show in progress
  m_Closed.push_back(std::move(closed));
}

void FFileNew::Unload() {
  const HandlerEntry entry = EnterFromWithin([this] { return IsBuilt(); });
  if (!entry) return;
  std::int16_t cancel = 0;
  Form_QueryUnload(cancel, kCloseByCode);
  Close();
}

void FFileNew::Form_CloseRequested() {
  const HandlerEntry entry = Enter();
  if (!entry) return;
  std::int16_t cancel = 0;
  Form_QueryUnload(cancel, kCloseByUser);
  if (cancel == 0) Close();
}

// ---- Helpers ------------------------------------------------------------------

host::HostApplication& FFileNew::App() { return Require(m_Application.get()); }

settings::MRegistry FFileNew::Registry() { return settings::MRegistry(m_Ctx.sink, m_Ctx.registry, m_Ctx.strings); }

std::wstring FFileNew::ApplicationKeyName() { return App().ApplicationKeyName(); }

browser::Node& FFileNew::Current() { return Require(Require(m_Browser.get()).CurrentNode()); }

browser::Node& FFileNew::CurrentTemplate() {
  browser::Node& node = Current();
  if (node.KeySize() == 0) ObjectNotSet();
  return node;
}

// ---- Command control events -------------------------------------------------

void FFileNew::zuCommand1_Initialize() {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew zuCommand1_Initialize", [&] {
    const auto command = m_Command->Command();
    m_Application = Require(command.get()).QORApplication();
    if (auto loaded = settings::LoadResourceLibrary(m_Ctx.sink, m_Ctx.host, m_Ctx.strings, m_Ctx.componentFolder,
                                                    m_Application != nullptr)) {
      m_Ctx.resourceLibs.Adopt(this, *loaded);
    }
    auto registry = Registry();
    for (const auto& caption : kCaptions) {
      m_Window->SetCaption(caption.control, registry.GetResourceString(m_Ctx.resourceLibs.ResourceLib(), caption.text));
    }
    m_AppExtension = registry.GetAppExtensionFromRegistry(ApplicationKeyName());
    if (m_Browser) m_Browser->SetAppExtension(m_AppExtension);
  });
}

void FFileNew::zuCommand1_Activate() {
  // One activation at a time: an Activate raised while one is under way
  // (from its modal loop, from inside a host call it makes, from a walk) is
  // refused, and leaves that activation as it was.
  const HandlerEntry entry = Enter([this] { return IsBuilt() && !m_Activating; });
  if (!entry) return;
  m_Activating = true;
  m_Dismissed = false;
  const ScopeGuard ended([this] {
    m_Activating = false;
    m_Shown = false;
  });
  entry.Guard(m_Ctx.sink, L"kdrFileNew.FFileNew zuCommand1_Activate", [&] {
    auto registry = Registry();
    auto& tree = *m_Browser;
    tree.DirWalk1().SetRecursive(true);
    {
      BusyCursor busy(m_Ctx.desktop);  // while the tree fills, should it take a moment
      tree.SetOnItem([&busy] { busy.StillBusy(); });
      const ScopeGuard filled([&tree] { tree.SetOnItem(nullptr); });

      // The folders as they are now: a tree of an earlier activation is filled
      // afresh, so that its roots are no duplicates and what came or went
      // since shows.
      tree.Refill([&] {
        // Both roots are known before the first walk, so that a shortcut in
        // the first that leads to the second leaves the second its place.
        const auto primary = ValidatePath(m_Ctx.sink, m_Ctx.files, App().PrimaryTemplatePath());
        auto second = ValidatePath(m_Ctx.sink, m_Ctx.files, registry.GetTemplatePathFromRegistry(ApplicationKeyName()));
        if (LowerCase(second) == LowerCase(primary)) second.clear();
        std::vector<std::wstring> roots;
        if (!primary.empty()) roots.push_back(primary);
        if (!second.empty()) roots.push_back(second);
        tree.SetRoots(roots);
        if (!primary.empty()) {
          tree.PopulateTreeView(primary,
                                registry.GetResourceString(m_Ctx.resourceLibs.ResourceLib(), kPrimaryRootText));
        }
        if (!second.empty()) {
          tree.PopulateTreeView(second,
                                registry.GetResourceString(m_Ctx.resourceLibs.ResourceLib(), kRegistryRootText));
        }
      });
      if (!IsBuilt()) return;  // closed from inside a walk: nothing is left to show

      tree.SelectNode(GetLastTemplateUsed());
      tree.ReSetGUI(tree.CurrentNode());
    }
    m_Shown = true;
    m_Window->ShowModal();
  });
}

void FFileNew::zuCommand1_Deactivate() {
  Enter().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew zuCommand1_Deactivate", [&] { HideTheForm(); });
}

void FFileNew::zuCommand1_Terminate() {
  // Heard whether built or not: the host's application goes either way.
  const HandlerEntry entry = Enter([] { return true; });
  entry.Guard(m_Ctx.sink, L"kdrFileNew.FFileNew zuCommand1_Terminate", [&] { m_Application.reset(); });
  // The host ended its command while an activation is under way: nothing is
  // left to drive the dialog, which goes as on the user's close, without
  // the host's flags (the host ended the command itself).
  if (m_Activating && IsBuilt()) Close();
}

// ---- Dismissals -------------------------------------------------------------------

void FFileNew::HideTheForm() {
  Guarded(m_Ctx.sink, L"kdrFileNew.FFileNew HideTheForm", [&] {
    auto& window = Require(m_Window.get());
    const auto command = Require(m_Command.get()).Command();
    const auto application = Require(command.get()).QORApplication();
    const std::int32_t host = Require(application.get()).Hwnd();
    // The host window goes directly below the dialog and is activated, so it
    // is the next window once the dialog hides.
    m_Ctx.desktop.SetWindowPos(host, window.hWnd(), 0, 0, 0, 0, kSwpNoSize | kSwpNoMove);
  });
  // Hidden also when the host's window could not be had or reordered: a
  // dismissal must not leave the user in the dialog.
  if (IsBuilt()) HideWindow();
}

void FFileNew::HideWindow() {
  m_Shown = false;
  m_Window->Hide();
}

void FFileNew::StayHidden() {
  if (m_Shown && IsBuilt()) HideWindow();
}

bool FFileNew::BeginDismissal() { return !std::exchange(m_Dismissed, true); }

void FFileNew::cmdCancel_Click() {
  const HandlerEntry entry = Enter([this] { return IsBuilt() && BeginDismissal(); });
  if (!entry) return;
  entry.Guard(m_Ctx.sink, L"kdrFileNew.FFileNew cmdCancel_Click", [&] {
    App().SetDialogDismissed(true);
    HideTheForm();
    // The host may have closed the dialog from inside a call above.
    Require(m_Command.get()).SetFinished(true);
  });
  StayHidden();
}

void FFileNew::Form_KeyDown(std::int16_t& keyCode, std::int16_t /*shift*/) {
  const HandlerEntry entry = Enter([&] { return IsBuilt() && keyCode == kEscape && BeginDismissal(); });
  if (!entry) return;
  entry.Guard(m_Ctx.sink, L"kdrFileNew.FFileNew Form_KeyDown", [&] {
    HideWindow();
    // The host may have closed the dialog from inside a call above.
    Require(m_Command.get()).SetFinished(true);
  });
  StayHidden();
}

void FFileNew::Form_QueryUnload(std::int16_t& /*cancel*/, std::int16_t unloadMode) {
  EnterFromWithin([&] {
    return unloadMode == kCloseByUser && BeginDismissal();
  }).Guard(m_Ctx.sink, L"kdrFileNew.FFileNew Form_QueryUnload", [&] {
    App().SetDialogDismissed(true);
    Require(m_Command.get()).SetFinished(true);
  });
}

void FFileNew::Form_Load() {
  // Without its fonts the dialog still shows: nothing is reported.
  const HandlerEntry entry = EnterFromWithin();
  IgnoringFailure([&] {
    settings::MI18NUtilities(m_Ctx.sink, m_Ctx.fonts).SetInternationalizeFont(&Require(m_Window.get()).FontContainer());
  });
}

// ---- Actions ----------------------------------------------------------------------

void FFileNew::Click(Control button) {
  const DialogControl* control = FindControl(button);
  if (control && control->click) (this->*control->click)();
}

void FFileNew::cmdOK_Click() {
  const HandlerEntry entry = Enter([this] { return IsBuilt() && !m_Dismissed; });
  if (!entry) return;
  bool dismissing = false;
  entry.Guard(m_Ctx.sink, L"kdrFileNew.FFileNew cmdOK_Click", [&] {
    // A template shortcut that did not resolve has no template to hand on:
    // refused before anything of the host is called, the dialog still shown
    // and the activation still open.
    if (m_Browser && m_Browser->CurrentNode()) (void)CurrentTemplate();
    dismissing = BeginDismissal();
    HideTheForm();  // the dialog goes before the document comes
    const auto documents = App().Documents();
    Require(documents.get()).Add(Current().Key());
    {
      const auto followUp = App().FollowUpObject();
      Require(followUp.get()).FollowUp();
    }
    SetLastTempateUsed(Current().Key());
    App().SetDialogDismissed(true);
    HideTheForm();
    // The host may have closed the dialog from inside a call above.
    Require(m_Command.get()).SetFinished(true);
  });
  if (dismissing) StayHidden();
}

// Set as Default and Help act only until the activation's dismissal: a
// press still queued behind OK or Cancel does nothing.
void FFileNew::cmdSetAsDefault_Click() {
  Enter([this] {
    return IsBuilt() && !m_Dismissed;
  }).Guard(m_Ctx.sink, L"kdrFileNew.FFileNew cmdSetAsDefault_Click", [&] {
    auto& current = CurrentTemplate();
    const browser::Node& root = GetRootNode(current);
    const std::wstring source(current.Key());
    const std::wstring target = root.Key() + std::wstring(kNormalTemplate);
    m_Ctx.files.CopyFile(source, target);
  });
}

void FFileNew::cmdHelp_Click() {
  Enter([this] { return IsBuilt() && !m_Dismissed; }).Guard(m_Ctx.sink, L"kdrFileNew.FFileNew cmdHelp_Click", [&] {
    const auto helpFile = Registry().GetHelpFileNameFromRegistry(ApplicationKeyName());
    m_Ctx.desktop.HtmlHelp(m_Window->hWnd(), helpFile, kHhHelpContext, kHelpTopic);
  });
}

browser::Node& FFileNew::GetRootNode(browser::Node& node) {
  const HandlerEntry entry = EnterFromWithin();
  auto& nodes = Require(m_Browser.get()).TreeNodes();
  // A full-width index: trees of any size walk up correctly.
  std::size_t index = 0;
  IgnoringFailure([&] {
    index = node.Index();
    while (index != node.Root().Index()) {
      index = Require(nodes.Item(index).Parent()).Index();
    }
  });
  return nodes.Item(index);
}

// ---- Tree events ------------------------------------------------------------------

void FFileNew::TreeView1_Collapse(browser::Node& node) {
  if (const HandlerEntry entry = Enter()) m_Browser->TreeView1_Collapse(node);
}
void FFileNew::TreeView1_Expand(browser::Node& node) {
  if (const HandlerEntry entry = Enter()) m_Browser->TreeView1_Expand(node);
}
void FFileNew::TreeView1_NodeClick(browser::Node& node) {
  if (const HandlerEntry entry = Enter()) m_Browser->TreeView1_NodeClick(node);
}
void FFileNew::TreeView1_DblClick() {
  if (const HandlerEntry entry = Enter()) m_Browser->TreeView1_DblClick();
}
void FFileNew::TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
  if (const HandlerEntry entry = Enter()) m_Browser->TreeView1_MouseDown(button, shift, x, y);
}

// ---- Last template used --------------------------------------------------------

void FFileNew::SetLastTempateUsed(const std::wstring& path) {
  EnterFromWithin().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew SetLastTempateUsed", [&] {
    auto registry = Registry();
    settings::WriteLastTemplate(registry, ApplicationKeyName(), path);
  });
}

std::wstring FFileNew::GetLastTemplateUsed() {
  std::wstring result;
  EnterFromWithin().Guard(m_Ctx.sink, L"kdrFileNew.FFileNew GetLastTemplateUsed", [&] {
    auto registry = Registry();
    result = settings::ReadLastTemplate(registry, ApplicationKeyName());
  });
  return result;
}

}  // namespace kdr::dialog
