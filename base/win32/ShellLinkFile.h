// Shortcut files read once, checked by the ground floor's strict reader, and
// parsed by the platform's shortcut parser from the very bytes that were
// checked: the parser never opens the file itself, so a file changed or
// swapped after the check is never what it parses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/win32/Com.h"
#include "base/win32/Handle.h"

#include <shobjidl.h>

namespace kdr::win32 {

// A shortcut file opened for its one read, or what kept it from opening.
struct OpenedShellLink {
  UniqueKernelHandle file;
  DWORD error = ERROR_SUCCESS;  // when not opened; ERROR_FILENAME_EXCED_RANGE for a path too long
  // Nothing is there (no such file, or no such folder on the way).
  bool Missing() const { return !file && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND); }
};

// Opened as the shell opens it, shared, so that nothing waits on another
// reader. A path of MAX_PATH characters or more is not opened: the parser
// joins texts to the link's own folder in buffers of that size.
OpenedShellLink OpenShellLinkFile(const std::wstring& path);

// The file's bytes, read once, when the strict reader (base/ShellLinkCheck.h)
// lets them through; else throws a Failure: 64 for a path of MAX_PATH
// characters or more, 53, 70 or 75 when the file cannot be read (a folder, a
// device, say), 321 for a file the reader refuses or one that changed while
// it was read.
std::vector<std::uint8_t> ReadShellLinkFile(const OpenedShellLink& opened);
std::vector<std::uint8_t> ReadShellLinkFile(const std::wstring& path);

// The platform's shortcut parser (the shell link object), loaded from
// checked bytes through IPersistStream. The class object is asked for once
// and kept; every parse gets a fresh link object of it, so that nothing of
// one file is left over in the next.
class ShellLinkParser {
 public:
  // Throws 429 when the shell link class cannot be had.
  ShellLinkParser();
  // A fresh link object loaded from the bytes; throws the parser's failure
  // when it refuses them.
  ComPtr<IShellLinkW> Load(std::span<const std::uint8_t> checked);
  // The path a loaded link holds: "" when it holds none, or one too long
  // for the platform's paths (MAX_PATH characters or more).
  static std::wstring PathOf(IShellLinkW& link);
  // Both.
  std::wstring Target(std::span<const std::uint8_t> checked) { return PathOf(*Load(checked).Get()); }

 private:
  ComPtr<IClassFactory> m_Factory;
};

}  // namespace kdr::win32
