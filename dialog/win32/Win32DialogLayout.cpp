// The dialog's layout: the template, the client area and the controls at the screen's DPI.
#include "dialog/win32/Win32DialogLayout.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/Failure.h"
#include "base/win32/Com.h"
#include "base/win32/ThisModule.h"

namespace kdr::dialog::win32 {

namespace {

constexpr int kClientWidthTwips = 6645;
constexpr int kClientHeightTwips = 3960;

// Fixed dialog frame with a caption, and nothing else in the title bar: no
// system menu, close, minimise or maximise box.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | DS_MODALFRAME;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;
constexpr wchar_t kDesignCaption[] = L"frmFileNew";

// ImageList1, zuCommand1, DirWalk1: fixed by the host's contract.
constexpr int kNonVisualControls = 3;

// The design fonts: the tree stores its own; the dialog and the other
// controls have the face and size of the dialog's.
WindowFont::FontSpec DesignFont(bool tree) {
  return WindowFont::FontSpec{L"MS Sans Serif", tree ? 8.25 : 8.0, FW_NORMAL, ANSI_CHARSET};
}

void SizeClientArea(HWND dialog, Dpi dpi) {
  const int width = ToPixels(kClientWidthTwips, dpi.x);
  const int height = ToPixels(kClientHeightTwips, dpi.y);
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
  int outerWidth = frame.right - frame.left;
  int outerHeight = frame.bottom - frame.top;
  ::SetWindowPos(dialog, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame a window manager draws may differ from the computed one: one
  // correction from the client area actually given.
  RECT client{};
  ::GetClientRect(dialog, &client);
  if (client.right != width || client.bottom != height) {
    outerWidth += width - client.right;
    outerHeight += height - client.bottom;
    ::SetWindowPos(dialog, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

HWND CreateControl(HWND dialog, const DialogControl& layout, Dpi dpi) {
  const WindowKind window = WindowOf(layout.kind);
  ::SetLastError(ERROR_SUCCESS);
  const HWND control =
      ::CreateWindowExW(window.exStyle, window.windowClass, DesignCaption(layout), WS_CHILD | WS_VISIBLE | window.style,
                        ToPixels(layout.place.left, dpi.x), ToPixels(layout.place.top, dpi.y),
                        ToPixels(layout.place.width, dpi.x), ToPixels(layout.place.height, dpi.y), dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), kdr::win32::ThisModule(), nullptr);
  if (!control) RaiseWindowNotMade();
  return control;
}

}  // namespace

void RaiseWindowNotMade() {
  const DWORD error = ::GetLastError();
  const HRESULT hr = error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
  std::wstring description = L"Cannot create the dialog window";
  if (error != ERROR_SUCCESS) {
    const std::wstring reason = kdr::win32::SystemMessage(static_cast<HRESULT>(error));
    if (!reason.empty()) description += L": " + reason;
  }
  Raise(static_cast<std::int32_t>(hr), std::move(description));
}

Dpi ScreenDpi() {
  Dpi dpi;
  const auto screen = kdr::win32::GetWindowDc(nullptr);
  if (screen) {
    dpi.x = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    dpi.y = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  return dpi;
}

int ToPixels(int twips, int dpi) { return ::MulDiv(twips, dpi, kTwipsPerInch); }

std::vector<WORD> DialogTemplate() {
  DLGTEMPLATE head{};
  head.style = kDialogStyle;
  head.dwExtendedStyle = kDialogExStyle;
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  std::memcpy(words.data(), &head, sizeof head);
  words.push_back(0);  // no menu
  words.push_back(0);  // the system's dialog class
  for (const wchar_t c : std::wstring_view(kDesignCaption)) words.push_back(static_cast<WORD>(c));
  words.push_back(0);
  return words;
}

void LayOut(HWND dialog, Dpi dpi, DialogFonts& fonts) {
  SizeClientArea(dialog, dpi);
  fonts.SetFormFont(std::make_unique<WindowFont>(dialog, DesignFont(false), dpi.y, fonts.Cache()));
  fonts.Reserve(kDialogControls.size() + kNonVisualControls);
  for (const auto& layout : kDialogControls) {
    const HWND control = CreateControl(dialog, layout, dpi);
    fonts.AddControl(
        std::make_unique<WindowFont>(control, DesignFont(WindowOf(layout.kind).treeFont), dpi.y, fonts.Cache()));
  }
  for (int i = 0; i < kNonVisualControls; ++i) fonts.AddControl(nullptr);
}

}  // namespace kdr::dialog::win32
