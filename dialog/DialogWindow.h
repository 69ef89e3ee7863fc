// The dialog's window as the dialog logic drives it, and the events the
// window raises. Windows adapter: dialog/win32/ (Win32Dialog.h) (a real
// dialog on the common controls).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/NonCopyable.h"
#include "browser/TemplateBrowser.h"
#include "browser/TreeNodes.h"
#include "contract/ControlIds.h"
#include "settings/FontPort.h"

namespace kdr::dialog {

using WindowHandle = std::uintptr_t;

// Unload reasons as the dialog's QueryUnload receives them.
inline constexpr std::int16_t kCloseByUser = 0;  // the close request on the window
inline constexpr std::int16_t kCloseByCode = 1;

class DialogEvents : public browser::TreeEvents {
 public:
  virtual void Form_Load() = 0;
  virtual void Form_KeyDown(std::int16_t& keyCode, std::int16_t shift) = 0;
  // The user asked the window to close (reason 0): the dialog's QueryUnload
  // runs and, unless cancelled, the dialog is unloaded.
  virtual void Form_CloseRequested() = 0;
  // A click on one of the dialog's buttons (dialog/DialogControls.h).
  virtual void Click(Control button) = 0;
};

class DialogWindow : public browser::ButtonFlags {
 public:
  virtual void SetCaption(Control control, const std::wstring& caption) = 0;
  // Runs a nested message loop; returns once Hide() ran or the window closed.
  virtual void ShowModal() = 0;
  virtual void Hide() = 0;
  virtual WindowHandle hWnd() = 0;
  virtual settings::FontContainer& FontContainer() = 0;
  virtual browser::TreeViewObserver* TreeView() = 0;
  // Destroys the window and its controls now (the close); a modal show in
  // progress ends. The object stays, showing nothing, until it is deleted,
  // which destroys them too if this has not.
  virtual void Destroy() = 0;
};

class DialogFactory : public NonCopyable {
 public:
  virtual ~DialogFactory() = default;
  // Builds the window, hidden. Throws Failure when it cannot.
  virtual std::unique_ptr<DialogWindow> CreateDialogWindow(DialogEvents& events) = 0;
};

}  // namespace kdr::dialog
