// The dialog's window object: the state its procedures fetch from the window, and the DialogWindow it serves.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/win32/Handle.h"
#include "dialog/DialogWindow.h"
#include "dialog/win32/Win32DialogFonts.h"
#include "dialog/win32/Win32DialogLayout.h"
#include "dialog/win32/Win32DialogModal.h"
#include "dialog/win32/Win32DialogTree.h"

namespace kdr::dialog::win32 {

// Everything one dialog window knows. The dialog's procedure finds it in the
// window's DWLP_USER, the tree's procedure through the tree's parent.
struct DialogState {
  DialogState(DialogEvents& dialogEvents, HWND callersOwner)
      : events(dialogEvents), show(dialog, callersOwner, dialogEvents) {}
  DialogState(const DialogState&) = delete;
  DialogState& operator=(const DialogState&) = delete;

  DialogEvents& events;
  // Shared with a running modal loop, which must not touch the object after
  // a handler destroyed it.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  Dpi dpi;
  // What the window shows outlives it: declared before the windows.
  DialogFonts fonts{dialog};
  TreeMirror mirror;
  kdr::win32::UniqueWindow hiddenOwner;  // only when no owner was given
  kdr::win32::UniqueDialog dialog;
  ModalShow show;
  HFONT dialogFont = nullptr;            // what WM_SETFONT gave the dialog (owned by fonts)
  std::optional<POINT> lastPress;        // where the left button last went down in the tree
  std::optional<POINT> lastDoubleClick;  // where the tree was last double-clicked
  // The item of the last NodeClick raised in this show, while it is the
  // logic's current node as far as the window knows.
  HTREEITEM clickedItem = nullptr;
};

class Win32DialogWindow final : public DialogWindow {
 public:
  // Builds the window hidden, with its controls, fonts and pictures, owned by
  // owner or, when that is null, by a hidden window of its own. Throws
  // Failure when it cannot.
  Win32DialogWindow(DialogEvents& events, HWND owner);
  ~Win32DialogWindow() override;
  Win32DialogWindow(const Win32DialogWindow&) = delete;
  Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

  // ButtonFlags
  void SetEnabled(Control control, bool enabled) override;
  bool Enabled(Control control) override;
  // DialogWindow
  void SetCaption(Control control, const std::wstring& caption) override;
  void ShowModal() override;
  void Hide() override;
  void Destroy() override;
  WindowHandle hWnd() override { return reinterpret_cast<WindowHandle>(m_State.dialog.get()); }
  settings::FontContainer& FontContainer() override { return m_State.fonts; }
  browser::TreeViewObserver* TreeView() override { return &m_State.mirror; }

 private:
  HWND ControlWindow(Control control);

  DialogState m_State;
};

}  // namespace kdr::dialog::win32
