// The dialog's file-system port on Windows: the folder test through the
// Scripting Runtime and the safe file copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/win32/WinApi.h"
#include "dialog/FileSystemPort.h"

namespace kdr::dialog::win32 {

// The Scripting Runtime's FileSystemObject.
inline constexpr CLSID kFileSystemObjectClsid = {
    0x0D43FE01, 0xF093, 0x11CF, {0x89, 0x40, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}};

// The platform's steps the copy is made of; a step left empty is the
// platform's own. Tests put others in to make a step fail part way, or to
// meet what a file system of their own machine never gives.
struct CopySteps {
  // Copies from onto a new file to, failing when a file is there already
  // (CopyFileW, told to fail on one); false with the thread's last error.
  std::function<bool(const std::wstring& from, const std::wstring& to)> copyToNew;
  // The number that tells one temporary name from another, afresh each call.
  std::function<std::uint32_t()> uniqueNumber;
  // The file's volume and index, when it can be opened for its attributes.
  std::function<bool(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)> identityOf;
};

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem();
  // The class whose FolderExists answers the folder test; tests name others
  // to make the test fail.
  explicit Win32FileSystem(const CLSID& folderTester);
  explicit Win32FileSystem(CopySteps steps);

  // FolderExists of a FileSystemObject created for the call, late-bound by
  // name. Throws 429 when the object cannot be created, 438 when it has no
  // FolderExists, and the object's failure when the call fails.
  bool FolderExists(const std::wstring& path) override;
  // Copies into a new temporary file in the target's folder and moves that
  // over the target, so the target is replaced whole or not at all; the
  // temporary file is removed on failure, and a temporary name another file
  // has is passed over (up to eight times). A copy of a file onto itself
  // (the same volume and 64-bit file index, or the same full path) is
  // refused with 70, and so is a read-only target.
  // Numbers: 53 when the source is missing or no file, 70 when access is
  // refused, 75 for other path and file errors, else the HRESULT.
  void CopyFile(const std::wstring& source, const std::wstring& target) override;

 private:
  CLSID m_FolderTester = kFileSystemObjectClsid;
  CopySteps m_Steps;
};

}  // namespace kdr::dialog::win32
