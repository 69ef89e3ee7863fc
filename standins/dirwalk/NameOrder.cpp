// The portable name order, fast over names that share a long beginning.
#include "standins/dirwalk/NameOrder.h"

#include <algorithm>
#include <cstddef>

#include "base/Text.h"

namespace kdr::standins {
namespace {

// How many characters all of a folder's names begin with, without regard to
// case.
std::size_t SameBeginning(const FolderListing& listing) {
  if (listing.entries.empty()) return 0;
  const std::wstring_view first = listing.NameOf(listing.entries.front());
  std::size_t same = first.size();
  for (const FolderEntry& entry : listing.entries) {
    const std::wstring_view name = listing.NameOf(entry);
    // Mostly the very same characters: compared at once, one by one only
    // where they are not.
    if (name.size() >= same && name.compare(0, same, first.substr(0, same)) == 0) continue;
    const std::size_t n = std::min(same, name.size());
    same = 0;
    while (same < n && (name[same] == first[same] || LowerChar(name[same]) == LowerChar(first[same]))) ++same;
  }
  return same;
}

}  // namespace

bool NameOrderIgnoringCase::Before(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;  // the same character folds the same
    const wchar_t x = LowerChar(a[i]), y = LowerChar(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// A folder's names mostly share a long beginning, which every comparison
// would pass over: each name's next three folded characters after it are
// taken as one number first (a name of a lower number comes first; names of
// one number are compared whole).
void NameOrderIgnoringCase::Sort(FolderListing& listing) {
  constexpr int kBits = 21;  // a character's order (0: past the end), as Unicode has no more
  constexpr std::int64_t kLimit = (std::int64_t{1} << kBits) - 1;
  const std::size_t same = SameBeginning(listing);
  bool numbered = true;  // false once a character's order does not fit: all names are then compared whole
  m_Keyed.clear();
  for (const FolderEntry& entry : listing.entries) {
    const std::wstring_view name = listing.NameOf(entry);
    std::uint64_t number = 0;
    for (std::size_t i = same; i < same + 3; ++i) {
      std::int64_t order = 0;
      if (i < name.size()) {
        order = static_cast<std::int64_t>(LowerChar(name[i])) + 1;
        if (order <= 0 || order > kLimit) numbered = false;
      }
      number = number << kBits | (static_cast<std::uint64_t>(order) & static_cast<std::uint64_t>(kLimit));
    }
    m_Keyed.emplace_back(number, entry);
  }
  if (!numbered) {
    for (auto& k : m_Keyed) k.first = 0;
  }
  std::sort(m_Keyed.begin(), m_Keyed.end(), [&listing](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return Before(listing.NameOf(a.second), listing.NameOf(b.second));
  });
  for (std::size_t i = 0; i < m_Keyed.size(); ++i) listing.entries[i] = m_Keyed[i].second;
}

}  // namespace kdr::standins
