// The pair cache: listings handed from one walk to the next.
#include "standins/dirwalk/PairCache.h"

#include <utility>

namespace kdr::standins {

std::size_t PairListings::Reserve() {
  m_InOrder.emplace_back();
  return m_InOrder.size() - 1;
}

void PairListings::Keep(std::size_t place, std::wstring path, std::unique_ptr<FolderListing> listing) {
  Entered& kept = m_InOrder[place];
  kept.path = std::move(path);
  if (listing->settled) kept.listing = std::move(listing);
}

const FolderListing* PairListings::Find(const std::wstring& path) {
  if (m_Next < m_InOrder.size() && m_InOrder[m_Next].path == path) return m_InOrder[m_Next++].listing.get();
  if (m_ByPath.empty()) {
    for (std::size_t i = 0; i < m_InOrder.size(); ++i) m_ByPath.emplace(m_InOrder[i].path, i);
  }
  const auto it = m_ByPath.find(path);
  if (it == m_ByPath.end()) return nullptr;
  m_Next = it->second + 1;
  return m_InOrder[it->second].listing.get();
}

// Walks nested deeper than this one keep nothing past their caller.
PairCache::Turn::Turn(PairCache& cache, const std::wstring& folder) : m_Cache(cache), m_Level(cache.m_Depth) {
  auto& pending = m_Cache.m_Pending;
  if (m_Level < pending.size() && pending[m_Level] && pending[m_Level]->Folder() == folder) {
    m_Pair = std::move(pending[m_Level]);
  }
  m_Cache.DropFrom(m_Level);
  if (!m_Pair) m_Record = std::make_unique<PairListings>(folder);
  ++m_Cache.m_Depth;
}

PairCache::Turn::~Turn() {
  --m_Cache.m_Depth;
  m_Cache.DropFrom(m_Level + 1);  // this walk's own listings stay for the next
}

void PairCache::Turn::Finish() {
  if (!m_Record) return;
  m_Cache.m_Pending.resize(m_Level + 1);
  m_Cache.m_Pending[m_Level] = std::move(m_Record);
}

}  // namespace kdr::standins
