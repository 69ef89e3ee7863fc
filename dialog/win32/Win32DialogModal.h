// The dialog's modal show: centred over its owner, the other windows disabled, a nested loop with key preview.
#pragma once

#include <memory>
#include <vector>

#include "base/win32/Handle.h"
#include "dialog/DialogWindow.h"

namespace kdr::dialog::win32 {

class ModalShow {
 public:
  // The dialog is read anew at every step: a handler may destroy it.
  // callersOwner is the owner the caller gave, null for none.
  ModalShow(const kdr::win32::UniqueDialog& dialog, HWND callersOwner, DialogEvents& events)
      : m_Dialog(dialog), m_CallersOwner(callersOwner), m_Events(events) {}
  ModalShow(const ModalShow&) = delete;
  ModalShow& operator=(const ModalShow&) = delete;

  bool Running() const { return m_Modal; }
  // Shows the dialog and runs the loop until Hide(), the window's end or the
  // application's quit, then hides it. False when a handler destroyed the
  // window object, and this show with it: then nothing of it is touched.
  bool Run(std::shared_ptr<bool> alive);
  // Ends a running show and hides the dialog.
  void Hide();
  // The window was destroyed from outside: a running show ends with it.
  void WindowDestroyed() { m_Modal = false; }
  // Gives back what the show disabled.
  void EnableOtherWindows();

 private:
  HWND dialog() const { return m_Dialog.get(); }
  void PlaceOverOwner();
  void DisableOtherWindows();
  void FocusFirstControl();
  void RunLoop(const std::shared_ptr<bool>& alive);
  bool PreviewKey(MSG& msg, const std::shared_ptr<bool>& alive);  // true: swallowed

  const kdr::win32::UniqueDialog& m_Dialog;
  HWND m_CallersOwner;
  DialogEvents& m_Events;
  bool m_Modal = false;
  std::vector<HWND> m_Disabled;
};

}  // namespace kdr::dialog::win32
