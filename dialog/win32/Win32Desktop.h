// The desktop port on Windows: window order, HTML Help and the wait cursor.
#pragma once

#include <cstdint>
#include <string>

#include "dialog/DesktopPort.h"

namespace kdr::dialog::win32 {

class Win32Desktop final : public Desktop {
 public:
  // helpLibrary: the HTML Help library, loaded at each call for help;
  // codePage: the one HtmlHelpA takes its file in, the system's (CP_ACP, 0)
  // unless another is named.
  explicit Win32Desktop(std::wstring helpLibrary = L"hhctrl.ocx", std::uint32_t codePage = 0);

  // SetWindowPos of user32 with the values as given; its result is ignored.
  void SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                    std::uint32_t flags) override;
  // HtmlHelpW of the help library, loaded at the call; HtmlHelpA where only
  // it is there, with the file in the system's code page. Throws a Failure,
  // and calls nothing, when the library is missing (53) or does not load
  // (48), when it has neither function (453), and when the file is longer
  // than the function takes (MAX_PATH less its NUL, in units of the form
  // called) or does not convert whole into the code page (64). Once a help function has
  // run, the library stays loaded for the life of the process: the help
  // window it may have opened, and the library's own state, live on after
  // the call.
  void HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) override;
  // SetCursor with the system's wait cursor, and back.
  std::uintptr_t ShowWaitCursor() override;
  void RestoreCursor(std::uintptr_t previous) override;

 private:
  std::wstring m_HelpLibrary;
  std::uint32_t m_CodePage;
};

}  // namespace kdr::dialog::win32
