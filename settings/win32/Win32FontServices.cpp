// The font port on Windows: the stock GUI font, its face and the user locale.
#include "settings/win32/Win32Settings.h"

#include <cstdint>

#include "base/win32/WinApi.h"

namespace kdr::settings::win32 {
namespace {

// The port's handles carry the platform's as numbers.
HDC AsDc(DeviceContext dc) { return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(dc)); }
HWND AsWindow(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
HGDIOBJ AsObject(GdiObject object) { return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(object)); }
GdiObject FromObject(HGDIOBJ object) { return GdiObject{reinterpret_cast<std::uintptr_t>(object)}; }

}  // namespace

GdiObject Win32FontServices::GetStockGuiFont() { return FromObject(::GetStockObject(DEFAULT_GUI_FONT)); }

GdiObject Win32FontServices::SelectObject(DeviceContext dc, GdiObject object) {
  return FromObject(::SelectObject(AsDc(dc), AsObject(object)));
}

int Win32FontServices::GetTextFace(DeviceContext dc, int count, wchar_t* buffer) {
  // Without a buffer the platform would report the length instead of copying.
  if (buffer == nullptr || count <= 0) return 0;
  return ::GetTextFaceW(AsDc(dc), count, buffer);
}

std::uint32_t Win32FontServices::GetUserDefaultLCID() { return ::GetUserDefaultLCID(); }

void Win32FontServices::ReleaseDC(WindowHandle window, DeviceContext dc) { ::ReleaseDC(AsWindow(window), AsDc(dc)); }

void Win32FontServices::DeleteObject(GdiObject object) { ::DeleteObject(AsObject(object)); }

}  // namespace kdr::settings::win32
