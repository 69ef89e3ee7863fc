// The dialog's layout: its template, and its controls in tab order placed from twips at the screen's DPI.
#pragma once

#include <array>
#include <vector>

#include "base/win32/WinApi.h"
#include <commctrl.h>

#include "contract/ControlIds.h"
#include "dialog/win32/Win32DialogFonts.h"

namespace kdr::dialog::win32 {

inline constexpr int kTwipsPerInch = 1440;

// Pixels per logical inch, across and down.
struct Dpi {
  int x = 96;
  int y = 96;
};

struct Place {
  int left, top, width, height;
};

struct ControlSpec {
  Control id;
  const wchar_t* windowClass;
  const wchar_t* caption;
  DWORD style;
  DWORD exStyle;
  Place twips;
  bool treeFont;
};

// In tab order, which is the order of creation: the dialog manager tabs
// through the controls in their z-order. The label's group keeps the arrow
// keys of the button column among the buttons.
inline constexpr std::array<ControlSpec, 6> kControls{{
    {Control::cmdOK, L"BUTTON", L"cmdOK", WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, {4545, 360, 2040, 315}, false},
    {Control::cmdCancel, L"BUTTON", L"cmdCancel", WS_TABSTOP | BS_PUSHBUTTON, 0, {4545, 795, 2040, 315}, false},
    {Control::cmdSetAsDefault,
     L"BUTTON",
     L"cmdSetAsDefault",
     WS_TABSTOP | BS_PUSHBUTTON,
     0,
     {4545, 1230, 2040, 315},
     false},
    {Control::cmdHelp, L"BUTTON", L"cmdHelp", WS_TABSTOP | BS_PUSHBUTTON, 0, {4545, 1665, 2040, 315}, false},
    {Control::lblTemplates, L"STATIC", L"lblTemplates", WS_GROUP | SS_LEFT, 0, {120, 90, 3975, 255}, false},
    {Control::TreeView1,
     WC_TREEVIEWW,
     L"",
     WS_GROUP | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
     WS_EX_CLIENTEDGE,
     {120, 360, 4335, 3495},
     true},
}};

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
