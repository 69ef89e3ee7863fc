// The pair cache: two walks in a row over the same folder string, at the same
// depth of nesting (the pair a browser makes: the folders, then the files),
// read each folder once. The first walk hands on the listings it made; the
// second takes a folder's listing from them when the folder is still the one
// listed (the walk asks its lister that), and hands on none. Nothing is kept
// beyond the second walk of a pair, so a report is never older than the pair.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "standins/dirwalk/FolderLister.h"

namespace kdr::standins {

// The listings one walk made, for the walk after it over the same folder:
// each folder entered, by the path that reached it, in the order entered,
// which is the order the next walk enters them in while nothing changed.
// The next walk takes them in turn, and looks one up by its path only once
// it went elsewhere (no hashing of every path, no index to grow).
class PairListings final {
 public:
  explicit PairListings(std::wstring folder) : m_Folder(std::move(folder)) {}
  PairListings(const PairListings&) = delete;
  PairListings& operator=(const PairListings&) = delete;

  const std::wstring& Folder() const { return m_Folder; }  // the walked folder, as given
  // A place for the folder entered now, in the order entered.
  std::size_t Reserve();
  // The folder at that place, done with: its path, and its listing, which
  // is kept only when settled.
  void Keep(std::size_t place, std::wstring path, std::unique_ptr<FolderListing> listing);
  // The settled listing of the folder at the path, or none.
  const FolderListing* Find(const std::wstring& path);

 private:
  struct Entered {
    std::wstring path;
    std::unique_ptr<FolderListing> listing;  // none when not settled
  };
  std::wstring m_Folder;
  std::vector<Entered> m_InOrder;
  std::size_t m_Next = 0;                                       // where the next walk is among them
  std::unordered_map<std::wstring_view, std::size_t> m_ByPath;  // made at the first folder out of turn
};

class PairCache final {
 public:
  PairCache() = default;
  PairCache(const PairCache&) = delete;
  PairCache& operator=(const PairCache&) = delete;

  // One walk's part in the cache, for as long as the walk runs (walks
  // started inside its reports included): it takes the listings the walk
  // before it at its depth handed on when that walked the same folder, and
  // otherwise records its own.
  class Turn final {
   public:
    Turn(PairCache& cache, const std::wstring& folder);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // The first walk's settled listing of the folder at the path, when this
    // walk is the second of a pair; none otherwise.
    const FolderListing* Listed(const std::wstring& path) { return m_Pair ? m_Pair->Find(path) : nullptr; }
    // The listings this walk hands on, when it is the first of a pair;
    // none otherwise.
    PairListings* Record() { return m_Record.get(); }
    // What the walks started inside a report left goes: no later walk
    // pairs with them.
    void NestedWalksEnded() { m_Cache.DropFrom(m_Level); }
    // The walk ended as it should: its own listings wait for the next walk
    // at its depth. A walk ended by a failure hands on nothing.
    void Finish();

   private:
    PairCache& m_Cache;
    std::size_t m_Level;  // the walk's depth of nesting
    std::unique_ptr<PairListings> m_Pair;
    std::unique_ptr<PairListings> m_Record;
  };

 private:
  // The listings handed on at this depth of nesting and deeper go.
  void DropFrom(std::size_t depth) { m_Pending.resize(std::min(m_Pending.size(), depth)); }

  std::size_t m_Depth = 0;  // walks under way, one inside another's ItemFound
  // By depth of nesting: the listings of the last walk at that depth, for a
  // second walk of its pair.
  std::vector<std::unique_ptr<PairListings>> m_Pending;
};

}  // namespace kdr::standins
