// The directory walker's algorithm, portable over a FolderLister.
#include "standins/dirwalk/DirWalk.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/Failure.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"

namespace kdr::standins {

// The listings one walk made, for the walk after it over the same folder:
// each folder entered, by the path that reached it, in the order entered,
// which is the order the next walk enters them in while nothing changed.
// The next walk takes them in turn, and looks one up by its path only once
// it went elsewhere (no hashing of every path, no index to grow).
struct DirWalk::Listings {
  struct Folder {
    std::wstring path;
    std::unique_ptr<FolderListing> listing;  // none when not settled
  };
  std::wstring folder;
  std::vector<Folder> inOrder;
  std::size_t next = 0;                                       // where the next walk is among them
  std::unordered_map<std::wstring_view, std::size_t> byPath;  // made at the first folder out of turn

  // The settled listing of the folder at the path, or none.
  const FolderListing* Find(const std::wstring& path) {
    if (next < inOrder.size() && inOrder[next].path == path) return inOrder[next++].listing.get();
    if (byPath.empty()) {
      for (std::size_t i = 0; i < inOrder.size(); ++i) byPath.emplace(inOrder[i].path, i);
    }
    const auto it = byPath.find(path);
    if (it == byPath.end()) return nullptr;
    next = it->second + 1;
    return inOrder[it->second].listing.get();
  }
};

namespace {

const std::wstring kNone;

// One folder being walked; a walk's frames live in its own call, so walks
// started from inside ItemFound never disturb it.
struct Frame {
  std::wstring path;
  int depth = 0;                           // levels below the walked folder
  const FolderListing* listing = nullptr;  // owned, or the pair's listing
  std::unique_ptr<FolderListing> owned;
  std::size_t recorded = 0;  // its place among the walk's listings handed on
  // No folder at or above it was found changed since the first walk of the
  // pair: what that walk listed below may be taken.
  bool trusted = true;
  std::size_t next = 0;
};

// The folders one walk entered: an open-addressing set of their
// identities, never more than half full.
class Entered final : public FolderLister::Admission {
 public:
  bool Admit(const FolderIdentity& identity) override {
    if ((m_Count + 1) * 2 > m_Slots.size()) Grow();
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t slot = Hash(identity) & mask;; slot = (slot + 1) & mask) {
      Slot& at = m_Slots[slot];
      if (!at.used) {
        at = {identity, true};
        ++m_Count;
        return true;
      }
      if (at.identity == identity) return false;
    }
  }

 private:
  struct Slot {
    FolderIdentity identity;
    bool used = false;
  };
  static std::size_t Hash(const FolderIdentity& id) {
    const std::uint64_t h = (id.file ^ (id.volume * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(id.born)) *
                            0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
  void Grow() {
    std::vector<Slot> slots(m_Slots.empty() ? 64 : m_Slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& old : m_Slots) {
      if (!old.used) continue;
      std::size_t slot = Hash(old.identity) & mask;
      while (slots[slot].used) slot = (slot + 1) & mask;
      slots[slot] = old;
    }
    m_Slots = std::move(slots);
  }
  std::vector<Slot> m_Slots;
  std::size_t m_Count = 0;
};

// Name order without regard to case; names that differ only in case in the
// order of their characters.
bool NameBefore(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;  // the same character folds the same
    const wchar_t x = LowerChar(a[i]), y = LowerChar(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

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

// The entries in name order. A folder's names mostly share a long beginning,
// which every comparison would pass over: each name's next three folded
// characters after it are taken as one number first (a name of a lower
// number comes first; names of one number are compared whole).
void SortByName(FolderListing& listing, std::vector<std::pair<std::uint64_t, FolderEntry>>& keyed) {
  constexpr int kBits = 21;  // a character's order (0: past the end), as Unicode has no more
  constexpr std::int64_t kLimit = (std::int64_t{1} << kBits) - 1;
  const std::size_t same = SameBeginning(listing);
  bool numbered = true;  // false once a character's order does not fit: all names are then compared whole
  keyed.clear();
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
    keyed.emplace_back(number, entry);
  }
  if (!numbered) {
    for (auto& k : keyed) k.first = 0;
  }
  std::sort(keyed.begin(), keyed.end(), [&listing](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return NameBefore(listing.NameOf(a.second), listing.NameOf(b.second));
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) listing.entries[i] = keyed[i].second;
}

// Greedy wildcard match of a lower-cased pattern against a name, without
// regard to case, with one backtrack point (the last "*"); the name is taken
// with a "." after it when dotted.
bool MatchesFolded(std::wstring_view pattern, std::wstring_view name, bool dotted) {
  const std::size_t size = name.size() + (dotted ? 1 : 0);
  auto at = [&](std::size_t i) { return i < name.size() ? LowerChar(name[i]) : L'.'; };
  std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
  while (n < size) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == at(n))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool MatchesLowered(const std::wstring& pattern, std::wstring_view name) {
  return pattern.empty() || MatchesFolded(pattern, name, false) || MatchesFolded(pattern, name, true);
}

// Patterns every name matches, the "." after it counted: "*", "*.", "*.*".
bool MatchesEveryName(const std::wstring& lowered) {
  return lowered.empty() || lowered == L"*" || lowered == L"*." || lowered == L"*.*";
}

}  // namespace

DirWalk::DirWalk(FolderLister& lister, ItemSink& sink) : m_Lister(lister), m_Sink(sink) {}

DirWalk::~DirWalk() = default;

bool DirWalk::Matches(const std::wstring& pattern, const std::wstring& name) {
  return MatchesLowered(LowerCase(pattern), name);
}

void DirWalk::Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) {
  if (mode != kModeFiles && mode != kModeFolders) {
    Raise(err::kInvalidProcedureCall);
  }
  const bool folders = mode == kModeFolders;
  const bool recursive = m_Recursive;
  const int limit = m_WalkLimit;
  const std::wstring pat = LowerCase(pattern);  // the caller's strings may change under ItemFound
  const bool everyName = MatchesEveryName(pat);
  auto matches = [&](std::wstring_view name) { return everyName || MatchesLowered(pat, name); };
  const std::wstring root = folder;

  // The walk before this one at this depth hands on its listings when it
  // walked the same folder; this walk then completes the pair and hands on
  // none. Walks nested deeper than this one keep nothing past their caller.
  const std::size_t level = m_Depth;
  std::unique_ptr<Listings> pair;
  if (level < m_Pending.size() && m_Pending[level] && m_Pending[level]->folder == root) {
    pair = std::move(m_Pending[level]);
  }
  auto dropDeeper = [this](std::size_t depth) { m_Pending.resize(std::min(m_Pending.size(), depth)); };
  dropDeeper(level);
  std::unique_ptr<Listings> record;
  if (!pair) record = std::make_unique<Listings>(Listings{root, {}, 0, {}});
  ++m_Depth;
  const ScopeGuard leave([&] {
    --m_Depth;
    dropDeeper(level + 1);  // this walk's own listings stay for the next
  });

  Entered entered;
  std::vector<Frame> stack;
  std::vector<std::pair<std::uint64_t, FolderEntry>> keyed;  // room for a folder's entries in sorting
  auto enter = [&](std::wstring path, int depth, const Frame* parent, const FolderEntry* entry) {
    Frame frame;
    frame.path = std::move(path);
    frame.depth = depth;
    frame.trusted = parent == nullptr || parent->trusted;
    if (pair && frame.trusted) {
      if (const FolderListing* listed = pair->Find(frame.path)) {
        if (m_Lister.Unchanged(frame.path, *listed)) {
          if (!entered.Admit(listed->identity)) return;  // met again: not entered
          frame.listing = listed;
          stack.push_back(std::move(frame));
          return;
        }
        // Changed, or another folder in its place: nothing listed below it
        // by the first walk is taken either.
        frame.trusted = false;
      }
    }
    auto listing = parent ? m_Lister.ListSubfolder(*parent->listing, *entry, frame.path, entered)
                          : m_Lister.List(frame.path, entered);
    if (!listing) return;  // unreadable, or met again: passed over
    SortByName(*listing, keyed);
    frame.owned = std::make_unique<FolderListing>(std::move(*listing));
    frame.listing = frame.owned.get();
    if (record) {
      frame.recorded = record->inOrder.size();
      record->inOrder.emplace_back();
    }
    stack.push_back(std::move(frame));
  };
  std::wstring name;  // the name reported, kept for the walk (the listings keep theirs together)
  auto report = [&](const std::wstring& parent, bool asFolder, std::wstring_view entryName) {
    name.assign(entryName);
    m_Sink.ItemFound(parent, asFolder ? name : kNone, asFolder ? kNone : name);
    dropDeeper(level);  // what the walks inside left behind
  };

  enter(root, 0, nullptr, nullptr);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.listing->entries.size()) {
      if (top.owned) {
        top.owned->hold.reset();  // done with the folder: the lister may let go of it
        if (record) {
          Listings::Folder& kept = record->inOrder[top.recorded];
          kept.path = std::move(top.path);
          if (top.owned->settled) kept.listing = std::move(top.owned);
        }
      }
      stack.pop_back();
      continue;
    }
    // The listing stays where it is while the frame lives; the frames
    // themselves may move when a subfolder is entered.
    const FolderEntry& entry = top.listing->entries[top.next++];
    const std::wstring_view entryName = top.listing->NameOf(entry);
    if (entry.isFolder) {
      if (folders && matches(entryName)) report(top.path, true, entryName);
      if (recursive && (limit <= 0 || top.depth < limit)) {
        const Frame& parent = stack.back();
        std::wstring path;
        path.reserve(parent.path.size() + 1 + entryName.size());
        path.append(parent.path).append(1, L'\\').append(entryName);
        enter(std::move(path), parent.depth + 1, &parent, &entry);
      }
    } else if (entry.isFolderShortcut) {
      if (folders && matches(entryName)) report(top.path, true, entryName);
    } else if (!folders && matches(entryName)) {
      report(top.path, false, entryName);
    }
  }
  if (record) {
    m_Pending.resize(level + 1);
    m_Pending[level] = std::move(record);
  }
}

}  // namespace kdr::standins
