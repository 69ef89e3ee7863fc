// The dialog's layout: its template, and its controls in tab order placed from twips at the screen's DPI.
#pragma once

#include <vector>

#include "base/win32/WinApi.h"
#include <commctrl.h>

#include "contract/ControlIds.h"
#include "dialog/DialogControls.h"
#include "dialog/win32/Win32DialogFonts.h"

namespace kdr::dialog::win32 {

inline constexpr int kTwipsPerInch = 1440;

// Pixels per logical inch, across and down.
struct Dpi {
  int x = 96;
  int y = 96;
};

// The window a control of each kind is made as.
struct WindowKind {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
  bool treeFont;  // the design font the tree stores, else the dialog's
};

// The dialog manager tabs through the controls in their z-order, which is
// the table's. The default button opens the button column's group and the
// label the next, which keeps the arrow keys of the column among its buttons.
constexpr WindowKind WindowOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::DefaultButton:
      return {L"BUTTON", WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, false};
    case ControlKind::Button:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, false};
    case ControlKind::Label:
      return {L"STATIC", WS_GROUP | SS_LEFT, 0, false};
    case ControlKind::Tree:
      return {WC_TREEVIEWW, WS_GROUP | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
              WS_EX_CLIENTEDGE, true};
  }
  return {L"STATIC", 0, 0, false};
}

// A control's caption before its text comes: its name, none for the tree.
constexpr const wchar_t* DesignCaption(const DialogControl& control) {
  return control.captionText != 0 ? control.name : L"";
}

// The default button, which Enter clicks.
constexpr Control DefaultButton() {
  for (const auto& control : kDialogControls) {
    if (control.kind == ControlKind::DefaultButton) return control.id;
  }
  return Control::Form;
}

// For a window the system did not make (no desktop, no display, a hook
// that refused it): the system's own reason, as its HRESULT with its text
// after what failed; E_FAIL when the system gave none. Not "Out of memory":
// memory is seldom why a window is refused. Clear the last error before
// the creation.
[[noreturn]] void RaiseWindowNotMade();

// The screen's DPI, 96 when it cannot be read.
Dpi ScreenDpi();

int ToPixels(int twips, int dpi);

// The in-memory template of an empty dialog: the controls are placed in
// pixels afterwards, from their twips at the screen's DPI.
std::vector<WORD> DialogTemplate();

// Sizes the dialog's client area, then creates its controls in tab order
// with their design fonts, which go to fonts in the collection's order after
// the dialog's own; the non-visual controls follow without one. Throws
// Failure.
void LayOut(HWND dialog, Dpi dpi, DialogFonts& fonts);

}  // namespace kdr::dialog::win32
