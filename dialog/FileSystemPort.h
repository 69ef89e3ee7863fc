// The file services the dialog needs: the test of a template folder before it
// is filled, and the copy of Set as Default. Natively the folder paths are
// Windows paths mapped onto POSIX folders (dialog/native/). Windows adapter:
// dialog/win32/Win32FileSystem.cpp.
#pragma once

#include <string>

#include "base/NonCopyable.h"

namespace kdr::dialog {

class FileSystem : public NonCopyable {
 public:
  virtual ~FileSystem() = default;
  // True only when a folder (not a file) exists there. Throws Failure when
  // the test itself cannot be made.
  virtual bool FolderExists(const std::wstring& path) = 0;
  // Copies source onto target, replacing an existing target only once the
  // copy is complete: a failed copy, or a copy of a file onto itself, leaves
  // the target whole. Throws Failure on failure.
  virtual void CopyFile(const std::wstring& source, const std::wstring& target) = 0;
};

}  // namespace kdr::dialog
