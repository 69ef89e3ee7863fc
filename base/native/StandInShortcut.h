// The native runs' stand-in for the shell's shortcut files: a ".lnk" file is a
// text file holding "KDRLINK\n" and then the target's Windows path in UTF-8.
// Both the component's native shell and the walker stand-in read it here, as
// on Windows both go to the platform's one shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kdr::native {

// The target stored in the shortcut file at file (a native path), or none
// when the file is missing, unreadable or no stand-in shortcut. Never throws
// but for lack of memory.
std::optional<std::wstring> ReadStandInShortcut(const std::filesystem::path& file);

// Writes a stand-in shortcut file at file pointing to target (a Windows
// path). Throws Failure 75 when it cannot be written.
void WriteStandInShortcut(const std::filesystem::path& file, const std::wstring& target);

}  // namespace kdr::native
