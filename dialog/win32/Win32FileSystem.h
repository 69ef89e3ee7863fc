// The dialog's file-system port on Windows: the folder test through the
// Scripting Runtime and the safe file copy.
#pragma once

#include <string>

#include "base/win32/WinApi.h"
#include "dialog/FileSystemPort.h"

namespace kdr::dialog::win32 {

// The Scripting Runtime's FileSystemObject.
inline constexpr CLSID kFileSystemObjectClsid = {
    0x0D43FE01, 0xF093, 0x11CF, {0x89, 0x40, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}};

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() = default;
  // The class whose FolderExists answers the folder test; tests name others
  // to make the test fail.
  explicit Win32FileSystem(const CLSID& folderTester) : m_FolderTester(folderTester) {}

  // FolderExists of a FileSystemObject created for the call, late-bound by
  // name. Throws 429 when the object cannot be created, 438 when it has no
  // FolderExists, and the object's failure when the call fails.
  bool FolderExists(const std::wstring& path) override;
  // Copies into a new temporary file in the target's folder and moves that
  // over the target, so the target is replaced whole or not at all; the
  // temporary file is removed on failure. A copy of a file onto itself (the
  // same volume and file index, or the same full path) is refused with 70,
  // and so is a read-only target.
  // Numbers: 53 when the source is missing or no file, 70 when access is
  // refused, 75 for other path and file errors, else the HRESULT.
  void CopyFile(const std::wstring& source, const std::wstring& target) override;

 private:
  CLSID m_FolderTester = kFileSystemObjectClsid;
};

}  // namespace kdr::dialog::win32
