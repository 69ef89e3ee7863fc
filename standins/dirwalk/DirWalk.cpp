// The directory walker's algorithm, portable over a FolderLister.
#include "standins/dirwalk/DirWalk.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/Failure.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"

namespace kdr::standins {

// The settled listings one walk made, by the path it reached each folder by,
// for the walk after it over the same folder.
struct DirWalk::Listings {
  std::wstring folder;
  std::unordered_map<std::wstring, std::unique_ptr<FolderListing>> byPath;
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
  // No folder at or above it was found changed since the first walk of the
  // pair: what that walk listed below may be taken.
  bool trusted = true;
  std::size_t next = 0;
};

struct IdentityHash {
  std::size_t operator()(const FolderIdentity& id) const noexcept {
    return std::hash<std::uint64_t>()(id.file * 0x9E3779B97F4A7C15ull ^ id.volume);
  }
};

// The folders one walk entered.
class Entered final : public FolderLister::Admission {
 public:
  bool Admit(const FolderIdentity& identity) override { return m_Seen.insert(identity).second; }

 private:
  std::unordered_set<FolderIdentity, IdentityHash> m_Seen;
};

// Name order without regard to case; names that differ only in case in the
// order of their characters.
bool NameBefore(const FolderEntry& a, const FolderEntry& b) {
  const std::size_t n = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a.name[i] == b.name[i]) continue;  // the same character folds the same
    const wchar_t x = LowerChar(a.name[i]), y = LowerChar(b.name[i]);
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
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

bool MatchesLowered(const std::wstring& pattern, const std::wstring& name) {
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
  auto matches = [&](const std::wstring& name) { return everyName || MatchesLowered(pat, name); };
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
  if (!pair) record = std::make_unique<Listings>(Listings{root, {}});
  ++m_Depth;
  const ScopeGuard leave([&] {
    --m_Depth;
    dropDeeper(level + 1);  // this walk's own listings stay for the next
  });

  Entered entered;
  std::vector<Frame> stack;
  auto enter = [&](std::wstring path, int depth, const Frame* parent, const FolderEntry* entry) {
    Frame frame;
    frame.path = std::move(path);
    frame.depth = depth;
    frame.trusted = parent == nullptr || parent->trusted;
    if (pair && frame.trusted) {
      const auto it = pair->byPath.find(frame.path);
      if (it != pair->byPath.end()) {
        if (m_Lister.Unchanged(frame.path, *it->second)) {
          if (!entered.Admit(it->second->identity)) return;  // met again: not entered
          frame.listing = it->second.get();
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
    std::sort(listing->entries.begin(), listing->entries.end(), NameBefore);
    frame.owned = std::make_unique<FolderListing>(std::move(*listing));
    frame.listing = frame.owned.get();
    stack.push_back(std::move(frame));
  };
  auto report = [&](const std::wstring& parent, const std::wstring& folderName, const std::wstring& fileName) {
    m_Sink.ItemFound(parent, folderName, fileName);
    dropDeeper(level);  // what the walks inside left behind
  };

  enter(root, 0, nullptr, nullptr);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.listing->entries.size()) {
      if (record && top.owned && top.owned->settled) record->byPath.emplace(top.path, std::move(top.owned));
      stack.pop_back();
      continue;
    }
    // The listing stays where it is while the frame lives; the frames
    // themselves may move when a subfolder is entered.
    const FolderEntry& entry = top.listing->entries[top.next++];
    if (entry.isFolder) {
      if (folders && matches(entry.name)) report(top.path, entry.name, kNone);
      if (recursive && (limit <= 0 || top.depth < limit)) {
        const Frame& parent = stack.back();
        enter(parent.path + L"\\" + entry.name, parent.depth + 1, &parent, &entry);
      }
    } else if (entry.isFolderShortcut) {
      if (folders && matches(entry.name)) report(top.path, entry.name, kNone);
    } else if (!folders && matches(entry.name)) {
      report(top.path, kNone, entry.name);
    }
  }
  if (record) {
    m_Pending.resize(level + 1);
    m_Pending[level] = std::move(record);
  }
}

}  // namespace kdr::standins
