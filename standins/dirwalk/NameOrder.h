// The portable name order of a folder's entries: without regard to case,
// names that differ only in case in the order of their characters.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "standins/dirwalk/FolderLister.h"

namespace kdr::standins {

class NameOrderIgnoringCase final {
 public:
  // Whether the name a comes before b.
  static bool Before(std::wstring_view a, std::wstring_view b);
  // The listing's entries in that order; throws for want of memory.
  void Sort(FolderListing& listing);

 private:
  // Room for a folder's entries while they are sorted, kept from folder to
  // folder.
  std::vector<std::pair<std::uint64_t, FolderEntry>> m_Keyed;
};

}  // namespace kdr::standins
