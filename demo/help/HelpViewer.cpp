// The demo's hhctrl.ocx: a stand-in for HTML Help that shows, in a small
// window of its own, what was asked of it (help file, command, topic), so that
// Help in the File New dialog visibly does something in the demo. It lies
// beside kdrDemoHost.exe, which Windows searches first; Wine loads it for
// kdrDemoHost.exe by that program's DLL override (the demo sets it).
#include <string>

#include "base/win32/ThisModule.h"
#include "base/win32/WinApi.h"

namespace {

constexpr wchar_t kClassName[] = L"kdrDemoHelpViewer";
constexpr wchar_t kTitle[] = L"Vorlane Demo Draw Help";
constexpr int kTextId = 1;
constexpr UINT kCloseAll = 0x0012;  // HH_CLOSE_ALL
constexpr int kMargin = 12;

std::wstring CommandName(UINT command) {
  switch (command) {
    case 0x0000:
      return L"HH_DISPLAY_TOPIC";
    case 0x000F:
      return L"HH_HELP_CONTEXT";
    case 0x0001:
      return L"HH_DISPLAY_TOC";
    case 0x0002:
      return L"HH_DISPLAY_INDEX";
    case 0x0003:
      return L"HH_DISPLAY_SEARCH";
    default:
      return L"another command";
  }
}

std::wstring Describe(const std::wstring& file, UINT command, DWORD_PTR data) {
  const bool found = !file.empty() && ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
  return L"The File New dialog asked for help:\r\n"
         L"    help file:  " +
         (file.empty() ? L"(none)" : file) + (found ? L"" : L"  (no such file)") +
         L"\r\n"
         L"    command:  " +
         std::to_wstring(command) + L", " + CommandName(command) +
         L"\r\n"
         L"    topic:  " +
         std::to_wstring(static_cast<unsigned long long>(data)) +
         L"\r\n\r\n"
         L"In the demo this window stands in for HTML Help: it shows what was asked.";
}

LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    if (const HWND text = ::GetDlgItem(window, kTextId)) {
      ::MoveWindow(text, kMargin, kMargin, LOWORD(lParam) - 2 * kMargin, HIWORD(lParam) - 2 * kMargin, TRUE);
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterViewerClass() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = &ViewerProc;
  type.hInstance = kdr::win32::ThisModule();
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  type.lpszClassName = kClassName;
  return ::RegisterClassExW(&type) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The one viewer window, shown with the request: a new one beside the
// caller's window, or the one already open. It belongs to its owner and the
// user from then on, as HTML Help's windows do: closed by either.
HWND Show(HWND owner, const std::wstring& text) {
  HWND viewer = ::FindWindowW(kClassName, nullptr);
  if (viewer == nullptr) {
    if (!RegisterViewerClass()) return nullptr;
    RECT beside{80, 80, 80, 80};
    if (owner != nullptr) ::GetWindowRect(owner, &beside);
    viewer = ::CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                               beside.left + 40, beside.top + 40, 520, 230, owner, nullptr, kdr::win32::ThisModule(),
                               nullptr);
    if (viewer == nullptr) return nullptr;
    const HWND label =
        ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, viewer,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), kdr::win32::ThisModule(), nullptr);
    ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    RECT client{};
    ::GetClientRect(viewer, &client);
    ::SendMessageW(viewer, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  }
  ::SetDlgItemTextW(viewer, kTextId, text.c_str());
  ::ShowWindow(viewer, SW_SHOWNORMAL);
  ::SetForegroundWindow(viewer);
  return viewer;
}

std::wstring Wide(LPCSTR text) {
  if (text == nullptr || *text == '\0') return {};
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  wide.resize(wide.find(L'\0'));
  return wide;
}

// Nothing leaves through the exports but a window or none.
template <class Text>
HWND Help(HWND owner, Text file, UINT command, DWORD_PTR data) noexcept {
  try {
    if (command == kCloseAll) {
      if (const HWND viewer = ::FindWindowW(kClassName, nullptr)) ::PostMessageW(viewer, WM_CLOSE, 0, 0);
      return nullptr;
    }
    return Show(owner, Describe(file(), command, data));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

HWND WINAPI HtmlHelpW(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data) {
  return Help(
      owner, [file] { return file != nullptr ? std::wstring(file) : std::wstring(); }, command, data);
}

HWND WINAPI HtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data) {
  return Help(
      owner, [file] { return Wide(file); }, command, data);
}

}  // extern "C"
