// The walker's folder listing on Windows: FindFirstFileExW over one folder,
// the folder's identity by volume serial number and file index, and shortcut
// files read through the shell's link object.
#pragma once

#include "standins/dirwalk/FolderLister.h"

namespace kdr::standins::win32 {

class Win32FolderLister final : public FolderLister {
 public:
  // A subfolder, or a link or junction that leads to one, is a folder; a file
  // named "*.lnk" (in any case) is a folder shortcut when the target its link
  // holds is an existing folder. An empty path is no folder (it is not the
  // current drive's root). Needs COM on the calling thread, for the links.
  std::optional<FolderListing> List(const std::wstring& folder) noexcept override;
};

}  // namespace kdr::standins::win32
