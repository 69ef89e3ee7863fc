// What the directory walker needs of a file system: one folder's entries at a
// time, with enough to tell folders, shortcuts to folders and files apart and
// to recognise a folder met again through a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdr::standins {

// Names one folder however it is reached (device and inode natively; volume
// serial and file index on Windows).
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderEntry {
  std::wstring name;              // the entry's own name, no path
  bool isFolder = false;          // a folder, or a link that leads to one
  bool isFolderShortcut = false;  // a shortcut file whose target is a folder
};

struct FolderListing {
  FolderIdentity identity;           // of the folder listed
  std::vector<FolderEntry> entries;  // any order; never "." or ".."
};

class FolderLister {
 public:
  virtual ~FolderLister() = default;
  // The folder at a Windows path, or none when it cannot be read (missing,
  // no folder, no permission). Entries that cannot be examined are left out.
  // Never throws.
  virtual std::optional<FolderListing> List(const std::wstring& folder) noexcept = 0;
};

}  // namespace kdr::standins
