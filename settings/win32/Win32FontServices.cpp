// The font port on Windows: the stock GUI font, its face and the user locale.
#include "settings/win32/Win32Settings.h"

#include "base/win32/WinApi.h"

namespace kdr::settings::win32 {
namespace {

HDC AsDc(DeviceContext dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ AsObject(GdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }

}  // namespace

GdiObject Win32FontServices::GetStockGuiFont() {
  return reinterpret_cast<GdiObject>(::GetStockObject(DEFAULT_GUI_FONT));
}

GdiObject Win32FontServices::SelectObject(DeviceContext dc, GdiObject object) {
  return reinterpret_cast<GdiObject>(::SelectObject(AsDc(dc), AsObject(object)));
}

int Win32FontServices::GetTextFace(DeviceContext dc, int count, wchar_t* buffer) {
  // Without a buffer the platform would report the length instead of copying.
  if (buffer == nullptr || count <= 0) return 0;
  return ::GetTextFaceW(AsDc(dc), count, buffer);
}

std::uint32_t Win32FontServices::GetUserDefaultLCID() { return ::GetUserDefaultLCID(); }

void Win32FontServices::ReleaseDC(WindowHandle window, DeviceContext dc) {
  ::ReleaseDC(reinterpret_cast<HWND>(window), AsDc(dc));
}

void Win32FontServices::DeleteObject(GdiObject object) { ::DeleteObject(AsObject(object)); }

}  // namespace kdr::settings::win32
