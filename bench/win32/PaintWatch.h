// The end point every figure under Wine is taken at: the dialog shown and
// painted, with the tree's highlighted item on the screen. A thread of its
// own watches the host's thread and takes the time; the host's thread learns
// it by a message to its helper window.
#pragma once

#include "base/win32/WinApi.h"
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace kdr::bench {

inline double Now() {
  LARGE_INTEGER frequency{}, count{};
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline constexpr int kTreeId = 106;
inline constexpr UINT kPaintedMessage = WM_APP + 1;

namespace paint {

inline BOOL CALLBACK LookForDialog(HWND window, LPARAM found) {
  if (::IsWindowVisible(window) && ::GetDlgItem(window, kTreeId) != nullptr) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

inline BOOL CALLBACK AnyChildNeedsPaint(HWND window, LPARAM needs) {
  if (::IsWindowVisible(window) && ::GetUpdateRect(window, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(needs) = true;
    return FALSE;
  }
  return TRUE;
}

inline bool Painted(HWND dialog) {
  if (::GetUpdateRect(dialog, nullptr, FALSE)) return false;
  bool needs = false;
  ::EnumChildWindows(dialog, &AnyChildNeedsPaint, reinterpret_cast<LPARAM>(&needs));
  return !needs;
}

// The tree's highlighted item (the one drawn highlighted, else the selected
// one) lies in its client area; a tree with neither shows none. Sent from the
// watching thread, so each call waits for the host's thread.
inline bool HighlightVisible(HWND dialog) {
  const HWND tree = ::GetDlgItem(dialog, kTreeId);
  if (!tree) return false;
  auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
  if (!item) item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return true;
  RECT row{};
  std::memcpy(&row, &item, sizeof item);  // the item goes in where the rectangle comes back
  if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row))) return false;
  RECT client{};
  ::GetClientRect(tree, &client);
  return row.top >= client.top && row.bottom <= client.bottom && row.left < client.right;
}

}  // namespace paint

// Once the dialog is visible with nothing left to paint and its highlighted
// item on the screen, a message sent to it comes back only after the host's
// thread has finished what it was doing (the paint): then the time is taken.
class PaintWatch {
 public:
  PaintWatch(DWORD uiThread, HWND helper) : m_Thread([this, uiThread, helper] { Watch(uiThread, helper); }) {}
  ~PaintWatch() {
    m_Stop = true;
    m_Thread.join();
  }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;
  double done = 0;
  HWND dialog = nullptr;

 private:
  void Watch(DWORD uiThread, HWND helper) {
    while (!m_Stop) {
      HWND found = nullptr;
      ::EnumThreadWindows(uiThread, &paint::LookForDialog, reinterpret_cast<LPARAM>(&found));
      if (found != nullptr && paint::Painted(found) && paint::HighlightVisible(found)) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(found, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
        if (paint::Painted(found)) {
          done = Now();
          dialog = found;
          ::PostMessageW(helper, kPaintedMessage, 0, 0);
          return;
        }
      }
      // A millisecond between looks: polling flat out would compete with the
      // host's thread for Wine's server, which every file call goes through.
      ::Sleep(1);
    }
  }
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

}  // namespace kdr::bench
