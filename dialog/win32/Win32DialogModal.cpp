// The modal show of the dialog: centring, window order and the nested loop.
#include "dialog/win32/Win32DialogModal.h"

#include <algorithm>
#include <cstdint>

#include "base/Failure.h"
#include "dialog/win32/Win32DialogLayout.h"

namespace kdr::dialog::win32 {

namespace {

bool InThisProcess(HWND window) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process == ::GetCurrentProcessId();
}

BOOL CALLBACK CollectEnabled(HWND window, LPARAM list) {
  if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

}  // namespace

// ---- Show and hide -------------------------------------------------------------------

bool ModalShow::Run(std::shared_ptr<bool> alive) {
  const HWND dlg = dialog();
  PlaceOverOwner();
  DisableOtherWindows();
  m_Modal = true;
  ::ShowWindow(dlg, SW_SHOW);
  ::SetForegroundWindow(dlg);
  FocusFirstControl();
  RunLoop(alive);
  if (!*alive) return false;  // a handler destroyed the window object
  m_Modal = false;
  EnableOtherWindows();
  if (const HWND still = dialog()) ::ShowWindow(still, SW_HIDE);  // ended by WM_QUIT: not left up
  return true;
}

void ModalShow::Hide() {
  const bool wasModal = m_Modal;
  m_Modal = false;
  // The other windows come back before this one hides, so that one of them
  // can become the active window.
  if (wasModal) EnableOtherWindows();
  const HWND dlg = dialog();
  if (!dlg) return;
  ::ShowWindow(dlg, SW_HIDE);
  if (wasModal) ::PostMessageW(dlg, WM_NULL, 0, 0);  // wakes the loop should it be waiting
}

// ---- The nested loop -----------------------------------------------------------------

void ModalShow::RunLoop(const std::shared_ptr<bool>& alive) {
  while (*alive && m_Modal && dialog()) {
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The application is quitting: the outer loop must see it too.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (got == -1) return;
    if (PreviewKey(msg, alive)) continue;
    if (!*alive) return;
    const HWND dlg = dialog();
    if (dlg && ::IsDialogMessageW(dlg, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

bool ModalShow::PreviewKey(MSG& msg, const std::shared_ptr<bool>& alive) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  const HWND dlg = dialog();
  if (!dlg || (msg.hwnd != dlg && !::IsChild(dlg, msg.hwnd))) return false;
  const bool alt = ::GetKeyState(VK_MENU) < 0 || (msg.message == WM_SYSKEYDOWN && (HIWORD(msg.lParam) & KF_ALTDOWN));
  const std::int16_t shift = static_cast<std::int16_t>((::GetKeyState(VK_SHIFT) < 0 ? 1 : 0) |
                                                       (::GetKeyState(VK_CONTROL) < 0 ? 2 : 0) | (alt ? 4 : 0));
  auto keyCode = static_cast<std::int16_t>(msg.wParam);
  IgnoringFailure([&] { m_Events.Form_KeyDown(keyCode, shift); });
  if (!*alive) return true;
  if (keyCode == 0) return true;  // the dialog's handler took the key
  msg.wParam = static_cast<WPARAM>(static_cast<std::uint16_t>(keyCode));
  return false;
}

// ---- Place and window order ----------------------------------------------------------

void ModalShow::PlaceOverOwner() {
  const HWND dlg = dialog();
  RECT box{};
  ::GetWindowRect(dlg, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;

  HWND over = m_CallersOwner;
  if (over && (!::IsWindowVisible(over) || ::IsIconic(over))) over = nullptr;
  if (!over) {
    // No owner of the caller's: this process's active window, else the screen.
    for (const HWND candidate : {::GetActiveWindow(), ::GetForegroundWindow()}) {
      if (candidate && candidate != dlg && InThisProcess(candidate) && ::IsWindowVisible(candidate) &&
          !::IsIconic(candidate)) {
        over = candidate;
        break;
      }
    }
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(
      over ? ::MonitorFromWindow(over, MONITOR_DEFAULTTONEAREST) : ::MonitorFromWindow(dlg, MONITOR_DEFAULTTOPRIMARY),
      &monitor);
  const RECT work = monitor.rcWork;
  RECT target = work;
  if (over) ::GetWindowRect(over, &target);
  int x = target.left + (target.right - target.left - width) / 2;
  int y = target.top + (target.bottom - target.top - height) / 2;
  // Kept on the screen, its title bar first.
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  ::SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ModalShow::DisableOtherWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&windows));
  const HWND dlg = dialog();
  for (const HWND window : windows) {
    if (window == dlg) continue;
    ::EnableWindow(window, FALSE);
    m_Disabled.push_back(window);
  }
}

void ModalShow::EnableOtherWindows() {
  for (const HWND window : m_Disabled) {
    if (::IsWindow(window)) ::EnableWindow(window, TRUE);
  }
  m_Disabled.clear();
}

void ModalShow::FocusFirstControl() {
  // Every show starts where the first one does, whichever control had the
  // focus when the dialog was last hidden (the dialog manager gives that one
  // back on activation): so Enter means OK while OK is enabled.
  const HWND dlg = dialog();
  for (const auto& layout : kDialogControls) {
    const HWND control = ::GetDlgItem(dlg, static_cast<int>(layout.id));
    if ((WindowOf(layout.kind).style & WS_TABSTOP) && control && ::IsWindowEnabled(control)) {
      ::SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
      return;
    }
  }
}

}  // namespace kdr::dialog::win32
