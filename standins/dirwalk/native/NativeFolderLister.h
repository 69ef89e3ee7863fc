// The walker's folder listing over real POSIX folders, reached through the
// drive mapping of native runs; shortcuts are the native runs' stand-in files.
#pragma once

#include <filesystem>

#include "base/native/NativePathMap.h"
#include "standins/dirwalk/FolderLister.h"

namespace kdr::standins {

class NativeFolderLister final : public FolderLister {
 public:
  explicit NativeFolderLister(const native::NativePathMap& paths) : m_Paths(paths) {}
  // Links are followed: a link to a folder is a folder, with that folder's
  // identity; a broken link or anything but a folder or a file is left out.
  // A file named "*.lnk" is a folder shortcut when the target it holds is
  // a folder.
  std::optional<FolderListing> List(const std::wstring& folder) noexcept override;

 private:
  bool IsFolderShortcut(const std::filesystem::path& file, const std::wstring& name);

  const native::NativePathMap& m_Paths;
};

}  // namespace kdr::standins
