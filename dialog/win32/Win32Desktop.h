// The desktop port on Windows: window order and HTML Help.
#pragma once

#include <cstdint>
#include <string>

#include "dialog/DesktopPort.h"

namespace kdr::dialog::win32 {

class Win32Desktop final : public Desktop {
 public:
  // SetWindowPos of user32 with the values as given; its result is ignored.
  void SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                    std::uint32_t flags) override;
  // HtmlHelpW of "hhctrl.ocx", loaded at the call; nothing happens when the
  // library or the function is missing. Once HtmlHelpW has run, hhctrl.ocx
  // stays loaded for the life of the process: the help window it may have
  // opened, and the library's own state, live on after the call.
  void HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) override;
};

}  // namespace kdr::dialog::win32
