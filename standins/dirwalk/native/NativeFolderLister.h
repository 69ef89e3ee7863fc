// The walker's folder listing over real POSIX folders, reached through the
// drive mapping of native runs; shortcuts are the native runs' stand-in files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/native/NativePathMap.h"
#include "standins/dirwalk/FolderLister.h"
#include "standins/dirwalk/NameOrder.h"

namespace kdr::standins {

class NativeFolderLister final : public FolderLister {
 public:
  explicit NativeFolderLister(const native::NativePathMap& paths);
  // Links are followed: a link to a folder is a folder, with that folder's
  // identity; a broken link or anything but a folder or a file is left out.
  // A file named "*.lnk" is a folder shortcut when the target it holds is
  // a folder. The entry types come from the directory read; only links and
  // entries of unknown type are looked at further.
  std::optional<FolderListing> List(const std::wstring& folder, Admission& admission) noexcept override;
  // The subfolder's native path is its parent's and its own name.
  std::optional<FolderListing> ListSubfolder(const FolderListing& parent, const FolderEntry& entry,
                                             const std::wstring& folder, Admission& admission) noexcept override;
  // The same device and inode, modification and status-change times; a
  // folder below the walked one is looked up from the walked one's
  // descriptor, which the walk's listings keep open.
  bool Unchanged(const std::wstring& folder, const FolderListing& listing) noexcept override;
  // The portable order.
  void SortByName(FolderListing& listing) override { m_Order.Sort(listing); }

 private:
  // The folder at relative from the descriptor base (AT_FDCWD: a whole
  // path), whose whole path is path; admitted, what the parent's listing
  // knew of it, already admitted.
  std::optional<FolderListing> ListAt(int base, const std::string& relative, const std::string& path,
                                      const FolderFacts* admitted, Admission& admission,
                                      const std::shared_ptr<const void>& walked);
  // The file raw (its name as read, name as text) in the folder at path.
  bool IsFolderShortcut(const std::string& path, const char* raw, std::wstring_view name);

  const native::NativePathMap& m_Paths;
  std::vector<char> m_Read;  // the directory read's buffer
  std::wstring m_Name;       // an entry's name as text
  NameOrderIgnoringCase m_Order;
};

}  // namespace kdr::standins
