// The walker's folder listing on Windows: one handle per folder, its entries
// read with their file ids; a folder's identity from its parent's listing
// (the parent's volume and the entry's file id), asked of the file system
// only for the walked folder itself, for links, junctions and mount points,
// and where a file system gives no ids (then FindFirstFileExW lists it);
// the second walk of a pair opening only the walked folder and those with
// subfolders, whose entries tell how their subfolders are now;
// shortcut files read once and parsed from the checked bytes by the shell's
// link object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/win32/ShellLinkFile.h"
#include "standins/dirwalk/FolderLister.h"
#include "standins/dirwalk/NameOrder.h"

namespace kdr::standins::win32 {

class Win32FolderLister final : public FolderLister {
 public:
  // A subfolder, or a link or junction that leads to one, is a folder; a file
  // named "*.lnk" (in any case) is a folder shortcut when the target its link
  // holds is an existing folder. An empty path is no folder (it is not the
  // current drive's root). Needs COM on the calling thread, for the links.
  std::optional<FolderListing> List(const std::wstring& folder, Admission& admission) noexcept override;
  std::optional<FolderListing> ListSubfolder(const FolderListing& parent, const FolderEntry& entry,
                                             const std::wstring& folder, Admission& admission) noexcept override;
  // The same identity, last-write and change times: a subfolder's as its
  // parent's entries give them, read again when the second walk looked at
  // the parent; any other folder's (the walked one, a link's) its own.
  bool Unchanged(const std::wstring& folder, const FolderListing& listing) noexcept override;
  // The portable order, whose case folding is the platform's lower case.
  // Not the platform's ordinal comparison without regard to case: that
  // folds to upper case and so puts "[", "_" and the like after the
  // letters, where the walker has always reported them before.
  void SortByName(FolderListing& listing) override { m_Order.Sort(listing); }

 private:
  // use(buffer), with the kept buffer.
  template <class Use>
  auto InBuffer(Use&& use);
  // The buffer a folder's entries are read into, kept from folder to folder:
  // a large block taken and given back for every folder, with the listing's
  // own small blocks carved from it meanwhile, leaves the heap a fragment a
  // folder, which every later large request searches.
  std::vector<std::uint64_t> m_Buffer;
  // The shortcut parser, made at the first shortcut and kept for the
  // walker's life (one class object for every walk).
  std::unique_ptr<kdr::win32::ShellLinkParser> m_Parser;
  NameOrderIgnoringCase m_Order;
};

}  // namespace kdr::standins::win32
