// The walker's folder listing over real POSIX folders, reached through the
// drive mapping of native runs; shortcuts are read through a ShellFactory.
#pragma once

#include "browser/ShellPort.h"
#include "browser/native/NativePathMap.h"
#include "platform/dirwalk/FolderLister.h"

namespace kdr::platform {

class NativeFolderLister final : public FolderLister {
 public:
  NativeFolderLister(const browser::native::NativePathMap& paths, browser::ShellFactory& shells)
      : paths_(paths), shells_(shells) {}
  // Links are followed: a link to a folder is a folder, with that folder's
  // identity; a broken link or anything but a folder or a file is left out.
  // A file named "*.lnk" is a folder shortcut when the shell resolves it to
  // a path that is a folder.
  std::optional<FolderListing> List(const std::wstring& folder) noexcept override;

 private:
  bool IsFolderShortcut(browser::Shell* shell, const std::wstring& folder, const std::wstring& name);

  const browser::native::NativePathMap& paths_;
  browser::ShellFactory& shells_;
};

}  // namespace kdr::platform
