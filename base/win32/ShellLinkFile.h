// Shortcut files checked by the ground floor's strict reader before the
// platform's shortcut parser is given them.
#pragma once

#include <string>

namespace kdr::win32 {

// Returns when the file at path is a shortcut that the strict reader
// (base/ShellLinkCheck.h) lets through; else throws a Failure: 64 for a path
// of MAX_PATH characters or more (the parser joins texts to the link's own
// folder in buffers of that size), 53, 70 or 75 when the file cannot be read
// (a folder, say), 321 for a file the reader refuses.
void CheckShellLinkFile(const std::wstring& path);

}  // namespace kdr::win32
