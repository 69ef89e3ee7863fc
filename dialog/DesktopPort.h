// Window order and HTML Help. Windows adapter: dialog/win32/Win32Desktop.cpp
// (SetWindowPos of user32; HtmlHelpW of hhctrl.ocx, loaded at the call).
#pragma once

#include <cstdint>
#include <string>

namespace kdr::dialog {

inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kHhHelpContext = 15;
inline constexpr std::uint32_t kHelpTopic = 74696;

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The result is ignored by the callers.
  virtual void SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                            std::uint32_t flags) = 0;
  // Throws a Failure, and shows nothing, when the help function cannot be
  // reached or cannot take the file.
  virtual void HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) = 0;
};

}  // namespace kdr::dialog
