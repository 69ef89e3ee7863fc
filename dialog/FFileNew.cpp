// The File New dialog's logic: the command control's events, the ways an
// activation ends, OK, Set as Default and Help, and the last template used.
#include "dialog/FFileNew.h"

#include <array>
#include <utility>

#include "base/Text.h"
#include "dialog/ValidatePath.h"
#include "settings/LastTemplate.h"
#include "settings/MI18NUtilities.h"
#include "settings/ResourceLibrary.h"

namespace kdr::dialog {

namespace {

constexpr std::int16_t kEscape = 27;
constexpr std::wstring_view kNormalTemplate = L"\\normal.kdr";

struct CaptionId {
  Control control;
  std::int32_t id;
};
constexpr std::array<CaptionId, 6> kCaptions{{{Control::Form, 1002},
                                              {Control::lblTemplates, 1003},
                                              {Control::cmdOK, 1004},
                                              {Control::cmdCancel, 1005},
                                              {Control::cmdSetAsDefault, 1006},
                                              {Control::cmdHelp, 1007}}};
constexpr std::int32_t kPrimaryRootText = 1008;
constexpr std::int32_t kRegistryRootText = 1001;

[[noreturn]] void ObjectNotSet() { Raise(err::kObjectNotSet); }

template <class T>
T& Require(T* object) {
  if (object == nullptr) ObjectNotSet();
  return *object;
}

}  // namespace

FFileNew::FFileNew(DialogContext context) : ctx_(std::move(context)) {}

FFileNew::~FFileNew() = default;

// ---- Building and closing ---------------------------------------------------

host::CommandControl& FFileNew::zuCommand1() {
  if (!Live()) Build();
  return *command_;
}

void FFileNew::Build() {
  closed_ = Parts{};
  auto& p = ctx_;
  Parts parts;
  parts.window = p.dialogs.CreateDialogWindow(*this);
  parts.command = p.host.CreateCommandControl(*this);
  // The extension read by an earlier Initialize, if any: a rebuilt dialog
  // fills as the one before it did.
  parts.browser = std::make_unique<browser::TemplateBrowser>(browser::BrowserContext{
      ctx_.sink, p.host, p.shells, *parts.window, parts.window->TreeView(), m_AppExtension,
      [this] { cmdOK_Click(); }});
  window_ = std::move(parts.window);
  command_ = std::move(parts.command);
  browser_ = std::move(parts.browser);
  state_ = State::Built;
  Form_Load();
}

void FFileNew::Close() {
  if (window_) window_->Hide();  // ends a modal show in progress
  closed_ = Parts{std::move(window_), std::move(command_), std::move(browser_)};
  state_ = State::Closed;
}

void FFileNew::Unload() {
  if (!Live()) return;
  std::int16_t cancel = 0;
  Form_QueryUnload(cancel, kCloseByCode);
  Close();
}

void FFileNew::Form_CloseRequested() {
  if (!Live()) return;
  std::int16_t cancel = 0;
  Form_QueryUnload(cancel, kCloseByUser);
  if (cancel == 0) Close();
}

// ---- Helpers ------------------------------------------------------------------

host::HostApplication& FFileNew::App() { return Require(m_Application.get()); }

settings::MRegistry FFileNew::Registry() {
  return settings::MRegistry(ctx_.sink, ctx_.registry, ctx_.strings);
}

std::wstring FFileNew::ApplicationKeyName() { return App().ApplicationKeyName(); }

browser::Node& FFileNew::Current() { return Require(Require(browser_.get()).CurrentNode()); }

// ---- Command control events -------------------------------------------------

void FFileNew::zuCommand1_Initialize() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew zuCommand1_Initialize", [&] {
    auto& p = ctx_;
    const auto command = command_->Command();
    m_Application = Require(command.get()).QORApplication();
    if (auto loaded = settings::LoadResourceLibrary(ctx_.sink, p.host, p.strings, p.componentFolder,
                                                    m_Application != nullptr)) {
      ctx_.resourceLibs.Adopt(this, *loaded);
    }
    auto registry = Registry();
    for (const auto& caption : kCaptions) {
      window_->SetCaption(caption.control, registry.GetResourceString(ctx_.resourceLibs.ResourceLib(), caption.id));
    }
    m_AppExtension = registry.GetAppExtensionFromRegistry(ApplicationKeyName());
    if (browser_) browser_->SetAppExtension(m_AppExtension);
  });
}

void FFileNew::zuCommand1_Activate() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew zuCommand1_Activate", [&] {
    auto& p = ctx_;
    auto registry = Registry();
    auto& tree = *browser_;
    tree.DirWalk1().SetRecursive(true);

    std::wstring primary;
    if (auto path = ValidatePath(ctx_.sink, p.files, App().PrimaryTemplatePath()); !path.empty()) {
      tree.PopulateTreeView(path, registry.GetResourceString(ctx_.resourceLibs.ResourceLib(), kPrimaryRootText));
      primary = std::move(path);
    }
    const auto second =
        ValidatePath(ctx_.sink, p.files, registry.GetTemplatePathFromRegistry(ApplicationKeyName()));
    if (!second.empty() && LowerCase(second) != LowerCase(primary)) {
      tree.PopulateTreeView(second, registry.GetResourceString(ctx_.resourceLibs.ResourceLib(), kRegistryRootText));
    }

    tree.SelectNode(GetLastTemplateUsed());
    tree.ReSetGUI(tree.CurrentNode());
    window_->ShowModal();
  });
}

void FFileNew::zuCommand1_Deactivate() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew zuCommand1_Deactivate", [&] { HideTheForm(); });
}

void FFileNew::zuCommand1_Terminate() {
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew zuCommand1_Terminate", [&] { m_Application.reset(); });
}

// ---- Dismissals -------------------------------------------------------------------

void FFileNew::HideTheForm() {
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew HideTheForm", [&] {
    auto& window = Require(window_.get());
    const auto command = Require(command_.get()).Command();
    const auto application = Require(command.get()).QORApplication();
    const std::int32_t host = Require(application.get()).Hwnd();
    // The host window goes directly below the dialog and is activated, so it
    // is the next window once the dialog hides.
    ctx_.desktop.SetWindowPos(host, window.hWnd(), 0, 0, 0, 0, kSwpNoSize | kSwpNoMove);
    window.Hide();
  });
}

void FFileNew::cmdCancel_Click() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew cmdCancel_Click", [&] {
    App().SetDialogDismissed(true);
    HideTheForm();
    command_->SetFinished(true);
  });
}

void FFileNew::Form_KeyDown(std::int16_t& keyCode, std::int16_t /*shift*/) {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew Form_KeyDown", [&] {
    if (keyCode != kEscape) return;
    window_->Hide();
    command_->SetFinished(true);
  });
}

void FFileNew::Form_QueryUnload(std::int16_t& /*cancel*/, std::int16_t unloadMode) {
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew Form_QueryUnload", [&] {
    if (unloadMode != kCloseByUser) return;
    App().SetDialogDismissed(true);
    Require(command_.get()).SetFinished(true);
  });
}

void FFileNew::Form_Load() {
  IgnoringFailure([&] {
    settings::MI18NUtilities(ctx_.sink, ctx_.fonts)
        .SetInternationalizeFont(&Require(window_.get()).FontContainer());
  });
}

// ---- Actions ----------------------------------------------------------------------

void FFileNew::cmdOK_Click() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew cmdOK_Click", [&] {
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
    command_->SetFinished(true);
  });
}

void FFileNew::cmdSetAsDefault_Click() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew cmdSetAsDefault_Click", [&] {
    auto& current = Current();
    const browser::Node& root = GetRootNode(current);
    const std::wstring source = current.Key();
    const std::wstring target = root.Key() + std::wstring(kNormalTemplate);
    ctx_.files.CopyFile(source, target);
  });
}

void FFileNew::cmdHelp_Click() {
  if (!Live()) return;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew cmdHelp_Click", [&] {
    const auto helpFile = Registry().GetHelpFileNameFromRegistry(ApplicationKeyName());
    ctx_.desktop.HtmlHelp(window_->hWnd(), helpFile, kHhHelpContext, kHelpTopic);
  });
}

browser::Node& FFileNew::GetRootNode(browser::Node& node) {
  auto& nodes = Require(browser_.get()).TreeNodes();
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
  if (Live()) browser_->TreeView1_Collapse(node);
}
void FFileNew::TreeView1_Expand(browser::Node& node) {
  if (Live()) browser_->TreeView1_Expand(node);
}
void FFileNew::TreeView1_NodeClick(browser::Node& node) {
  if (Live()) browser_->TreeView1_NodeClick(node);
}
void FFileNew::TreeView1_DblClick() {
  if (Live()) browser_->TreeView1_DblClick();
}
void FFileNew::TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
  if (Live()) browser_->TreeView1_MouseDown(button, shift, x, y);
}

// ---- Last template used --------------------------------------------------------

void FFileNew::SetLastTempateUsed(const std::wstring& path) {
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew SetLastTempateUsed", [&] {
    auto registry = Registry();
    settings::WriteLastTemplate(registry, ApplicationKeyName(), path);
  });
}

std::wstring FFileNew::GetLastTemplateUsed() {
  std::wstring result;
  Guarded(ctx_.sink, L"kdrFileNew.FFileNew GetLastTemplateUsed", [&] {
    auto registry = Registry();
    result = settings::ReadLastTemplate(registry, ApplicationKeyName());
  });
  return result;
}

}  // namespace kdr::dialog
