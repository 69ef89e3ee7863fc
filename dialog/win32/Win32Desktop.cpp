// The desktop port on Windows: SetWindowPos and HtmlHelpW of hhctrl.ocx.
#include "dialog/win32/Win32Desktop.h"

#include "base/win32/Handle.h"

namespace kdr::dialog::win32 {
namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data);

constexpr wchar_t kHelpLibrary[] = L"hhctrl.ocx";

// The library stays loaded: pinned for the process when the loader allows
// it, else by keeping the reference the caller holds.
void KeepLoaded(kdr::win32::UniqueLibrary& library) {
  HMODULE pinned = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, kHelpLibrary, &pinned)) (void)library.release();
}

}  // namespace

void Win32Desktop::SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                                std::uint32_t flags) {
  // The host hands its window handle as a 32-bit number.
  const auto hwnd = reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
  ::SetWindowPos(hwnd, reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags);
}

void Win32Desktop::HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) {
  kdr::win32::UniqueLibrary library(::LoadLibraryW(kHelpLibrary));
  if (!library) return;
  const auto help =
      reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(::GetProcAddress(library.get(), "HtmlHelpW")));
  if (help == nullptr) return;
  // Freeing the library under an open help window would leave the window
  // without its code; even a call that opened none may have left classes or
  // hooks of the library behind. Applications that link HTML Help never
  // unload it either.
  KeepLoaded(library);
  help(reinterpret_cast<HWND>(owner), file.c_str(), command, data);
}

}  // namespace kdr::dialog::win32
