// The dialog's window on Windows: a real dialog on the common controls, made
// by the factory that the module hands the dialog logic.
#pragma once

#include <functional>
#include <memory>

#include "dialog/DialogWindow.h"

namespace kdr::dialog::win32 {

// Which window a new dialog belongs to: a window handle, or 0 for none. With
// none, the dialog is owned by a hidden window of its own (so that it stays
// out of the task bar) and is centred over this process's active window, or
// over the screen's work area when the process has none.
using OwnerPolicy = std::function<WindowHandle()>;

class Win32DialogFactory final : public DialogFactory {
 public:
  Win32DialogFactory() = default;
  explicit Win32DialogFactory(OwnerPolicy findOwner) : m_FindOwner(std::move(findOwner)) {}

  // Builds the window hidden, with its controls, fonts and pictures. Must be
  // called on the thread that will show it. Throws Failure when it cannot.
  std::unique_ptr<DialogWindow> CreateDialogWindow(DialogEvents& events) override;

 private:
  OwnerPolicy m_FindOwner;
};

}  // namespace kdr::dialog::win32
