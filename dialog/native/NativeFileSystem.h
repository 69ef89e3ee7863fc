// The dialog's file services over real POSIX folders, reached through the
// drive mapping of native runs.
#pragma once

#include <string>

#include "dialog/FileSystemPort.h"
#include "base/native/NativePathMap.h"

namespace kdr::dialog::native {

using kdr::native::NativePathMap;

class NativeFileSystem final : public FileSystem {
 public:
  explicit NativeFileSystem(const NativePathMap& paths) : m_Paths(paths) {}

  // False for a file, a missing or unmapped path; throws 75 when the folder
  // cannot be examined (a parent without search permission, say).
  bool FolderExists(const std::wstring& path) override;
  // Copies into a temporary file beside the target and renames it over the
  // target, so the target is replaced whole or not at all. Refuses (70) a
  // copy of a file onto itself and onto a read-only target (one that no one
  // may write); 53 when the source is no file; 70 when permission is
  // refused; 75 for any other failure.
  void CopyFile(const std::wstring& source, const std::wstring& target) override;

 private:
  const NativePathMap& m_Paths;
};

}  // namespace kdr::dialog::native
