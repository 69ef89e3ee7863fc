// The File New dialog: the command control's four events, the dismissals, the
// actions of OK, Set as Default and Help, and the last template used.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/TemplateBrowser.h"
#include "base/Failure.h"
#include "base/HandlerEntry.h"
#include "browser/ShellPort.h"
#include "dialog/DesktopPort.h"
#include "dialog/DialogWindow.h"
#include "dialog/FileSystemPort.h"
#include "host/HostPorts.h"
#include "settings/FontPort.h"
#include "settings/MRegistry.h"
#include "settings/RegistryPort.h"
#include "settings/ResourceLibrary.h"
#include "settings/StringResourcePort.h"

namespace kdr::dialog {

// What the dialog reaches outside itself, handed in by its command object.
struct DialogContext {
  FailureSink& sink;
  host::HostPlatform& host;
  settings::Registry& registry;
  settings::StringResources& strings;
  settings::FontServices& fonts;
  FileSystem& files;
  browser::ShellFactory& shells;
  Desktop& desktop;
  DialogFactory& dialogs;
  settings::ResourceLibs& resourceLibs;  // the module-wide language library
  std::wstring componentFolder;          // the folder that holds the component's file
  // The command object's life, held by every event handler for its call
  // (none: a dialog nothing counts).
  KeepAlive* keeper;
};

class FFileNew final : public DialogEvents, public host::CommandEvents {
 public:
  explicit FFileNew(DialogContext context);  // created, not built
  ~FFileNew() override;
  FFileNew(const FFileNew&) = delete;
  FFileNew& operator=(const FFileNew&) = delete;

  enum class State { Created, Built, Closed };
  State state() const { return m_State; }

  // Reaching the command control builds the window and its controls first
  // (and runs Load). Throws when the dialog cannot be built.
  host::CommandControl& zuCommand1();
  // Unload by code: QueryUnload with reason 1, then the window and controls go.
  void Unload();

  // Reached by tests and the Windows layer.
  DialogWindow* Window() { return m_Window.get(); }
  browser::TemplateBrowser* Browser() { return m_Browser.get(); }
  const std::shared_ptr<host::HostApplication>& Application() const { return m_Application; }
  const std::wstring& AppExtension() const { return m_AppExtension; }

  // CommandEvents
  void zuCommand1_Initialize() override;
  void zuCommand1_Activate() override;
  void zuCommand1_Deactivate() override;
  void zuCommand1_Terminate() override;

  // DialogEvents
  void Form_Load() override;
  void Form_KeyDown(std::int16_t& keyCode, std::int16_t shift) override;
  void Form_CloseRequested() override;
  // Runs the button's handler below, as the table of controls names it.
  void Click(Control button) override;
  void TreeView1_Collapse(browser::Node& node) override;
  void TreeView1_Expand(browser::Node& node) override;
  void TreeView1_NodeClick(browser::Node& node) override;
  void TreeView1_DblClick() override;
  void TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override;

  // The buttons' handlers.
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdSetAsDefault_Click();
  void cmdHelp_Click();

  void Form_QueryUnload(std::int16_t& cancel, std::int16_t unloadMode);
  std::wstring GetLastTemplateUsed();
  void SetLastTempateUsed(const std::wstring& path);
  // Failures reach the caller.
  browser::Node& GetRootNode(browser::Node& node);

 private:
  // The window and the controls on it, built and destroyed together.
  struct WindowAndControls {
    std::unique_ptr<DialogWindow> window;
    std::unique_ptr<host::CommandControl> command;
    std::unique_ptr<browser::TemplateBrowser> browser;
  };

  // The one way into a handler: a call of the host or the window is held,
  // counted and goes on only while the dialog is built (and ready allows).
  template <class Ready>
  HandlerEntry Enter(Ready&& ready) {
    return HandlerEntry(m_Ctx.keeper, m_Depth, std::forward<Ready>(ready));
  }
  HandlerEntry Enter() {
    return Enter([this] { return IsBuilt(); });
  }
  // A call from the dialog's own code or its command object, whose caller
  // holds it: counted only.
  template <class Ready>
  HandlerEntry EnterFromWithin(Ready&& ready) {
    return HandlerEntry(nullptr, m_Depth, std::forward<Ready>(ready));
  }
  HandlerEntry EnterFromWithin() {
    return EnterFromWithin([] { return true; });
  }

  void Build();
  void Close();
  void HideTheForm();
  // Hides the window, which ends a modal show in progress.
  void HideWindow();
  // A dismissal's last step: whatever the host did during it, its dialog
  // does not stay up.
  void StayHidden();
  // The first dismissal of an activation: true once, false for every later
  // one (input still queued when the first ran, a host that re-enters).
  bool BeginDismissal();
  bool IsBuilt() const { return m_State == State::Built; }
  host::HostApplication& App();
  settings::MRegistry Registry();
  std::wstring ApplicationKeyName();
  browser::Node& Current();
  // The current node as a template for the host: 91 as for none when its
  // key is empty (a template shortcut that did not resolve).
  browser::Node& CurrentTemplate();

  DialogContext m_Ctx;
  State m_State = State::Created;
  // Built parts. A close destroys the window and lets go of the controls at
  // once; the objects themselves, whose code may still be running below the
  // close, wait in m_Closed until no call into the dialog is under way.
  std::unique_ptr<DialogWindow> m_Window;
  std::unique_ptr<host::CommandControl> m_Command;
  std::unique_ptr<browser::TemplateBrowser> m_Browser;
  std::vector<WindowAndControls> m_Closed;
  // Calls into the dialog under way: when the outermost returns, the parts
  // that closes left behind go (taken out first, so that what their going
  // may call finds none left).
  CallDepth m_Depth{[this] { const std::vector<WindowAndControls> closed = std::exchange(m_Closed, {}); }};
  std::shared_ptr<host::HostApplication> m_Application;
  std::wstring m_AppExtension;
  bool m_Activating = false;  // an Activate is under way, from its start to its return
  bool m_Shown = false;       // shown by that Activate and not hidden since
  bool m_Dismissed = false;   // the host was told how the last activation ended
};

}  // namespace kdr::dialog
