// Entering and leaving the folders of a walk.
#include "standins/dirwalk/FolderEntering.h"

#include <utility>

namespace kdr::standins {

std::optional<WalkFrame> FolderEntering::Enter(std::wstring path, int depth, const WalkFrame* parent,
                                               const FolderEntry* entry) {
  WalkFrame frame;
  frame.path = std::move(path);
  frame.depth = depth;
  frame.trusted = parent == nullptr || parent->trusted;
  if (frame.trusted) {
    if (const FolderListing* listed = m_Turn.Listed(frame.path)) {
      if (m_Lister.Unchanged(frame.path, *listed)) {
        if (!m_Entered.Admit(listed->identity)) return std::nullopt;  // met again: not entered
        frame.listing = listed;
        return frame;
      }
      // Changed, or another folder in its place: nothing listed below it
      // by the first walk is taken either.
      frame.trusted = false;
    }
  }
  auto listing = parent ? m_Lister.ListSubfolder(*parent->listing, *entry, frame.path, m_Entered)
                        : m_Lister.List(frame.path, m_Entered);
  if (!listing) return std::nullopt;  // unreadable, or met again: passed over
  m_Lister.SortByName(*listing);
  frame.owned = std::make_unique<FolderListing>(std::move(*listing));
  frame.listing = frame.owned.get();
  if (PairListings* record = m_Turn.Record()) frame.recorded = record->Reserve();
  return frame;
}

void FolderEntering::Leave(WalkFrame& frame) {
  if (!frame.owned) return;   // the pair's listing, which stays with the pair
  frame.owned->hold.reset();  // done with the folder: the lister may let go of it
  if (PairListings* record = m_Turn.Record()) {
    record->Keep(frame.recorded, std::move(frame.path), std::move(frame.owned));
  }
}

}  // namespace kdr::standins
