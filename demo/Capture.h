// Pictures and shortcuts for the demo: a window saved as a 24-bit BMP file,
// and shortcut files made through the shell.
#pragma once

#include <string>

#include "base/win32/WinApi.h"

namespace demo {

// Saves what window shows, frame included, as a 24-bit bottom-up BMP.
// Throws a Failure when the window cannot be read or the file written.
void SaveWindowPicture(HWND window, const std::wstring& bmpPath);

// Makes (or replaces) the shortcut file lnkPath pointing at target, a file
// or a folder. Throws a Failure.
void MakeShortcut(const std::wstring& lnkPath, const std::wstring& target);

}  // namespace demo
