// Entering a folder on a walk: its listing taken from the first walk of the
// pair when the folder is still the one listed there, else read by the
// lister (which asks the walk's record whether the folder was entered
// already) and put in the lister's name order; and left again, its listing
// handed on.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "standins/dirwalk/EnteredFolders.h"
#include "standins/dirwalk/FolderLister.h"
#include "standins/dirwalk/PairCache.h"

namespace kdr::standins {

// One folder being walked; a walk's frames live in its own call, so walks
// started from inside ItemFound never disturb it.
struct WalkFrame {
  std::wstring path;
  int depth = 0;                           // levels below the walked folder
  const FolderListing* listing = nullptr;  // owned, or the pair's listing
  std::unique_ptr<FolderListing> owned;
  std::size_t recorded = 0;  // its place among the walk's listings handed on
  // No folder at or above it was found changed since the first walk of the
  // pair: what that walk listed below may be taken.
  bool trusted = true;
  std::size_t next = 0;  // the entry to go on with
};

class FolderEntering final {
 public:
  FolderEntering(FolderLister& lister, PairCache::Turn& turn) : m_Lister(lister), m_Turn(turn) {}
  FolderEntering(const FolderEntering&) = delete;
  FolderEntering& operator=(const FolderEntering&) = delete;

  // The folder at the path, depth levels below the walked one, entered; or
  // none when it was entered already or cannot be read. parent and entry:
  // the frame the folder is an entry of and that entry, none for the walked
  // folder.
  std::optional<WalkFrame> Enter(std::wstring path, int depth, const WalkFrame* parent, const FolderEntry* entry);
  // Done with the frame's folder: the lister may let go of it, and its
  // listing is handed on.
  void Leave(WalkFrame& frame);

 private:
  FolderLister& m_Lister;
  PairCache::Turn& m_Turn;
  EnteredFolders m_Entered;
};

}  // namespace kdr::standins
