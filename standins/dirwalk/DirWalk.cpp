// The directory walker's algorithm, portable over a FolderLister.
#include "standins/dirwalk/DirWalk.h"

#include <algorithm>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"

namespace kdr::standins {
namespace {

// One folder being walked; a walk's frames live in its own call, so walks
// started from inside ItemFound never disturb it.
struct Frame {
  std::wstring path;
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
  int depth = 0;  // levels below the walked folder
  FolderIdentity identity;
};

void SortByName(std::vector<FolderEntry>& entries) {
  std::vector<std::pair<std::wstring, FolderEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& e : entries) keyed.emplace_back(LowerCase(e.name), std::move(e));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  entries.clear();
  for (auto& k : keyed) entries.push_back(std::move(k.second));
}

bool MatchesFolded(const std::wstring& pattern, const std::wstring& name) {
  // Greedy wildcard match with one backtrack point (the last "*").
  std::size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool DirWalk::Matches(const std::wstring& pattern, const std::wstring& name) {
  if (pattern.empty()) return true;
  const std::wstring p = LowerCase(pattern);
  const std::wstring n = LowerCase(name);
  return MatchesFolded(p, n) || MatchesFolded(p, n + L".");
}

void DirWalk::Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) {
  if (mode != kModeFiles && mode != kModeFolders) {
    Raise(err::kInvalidProcedureCall);
  }
  const bool folders = mode == kModeFolders;
  const bool recursive = m_Recursive;
  const int limit = m_WalkLimit;
  const std::wstring pat = pattern;  // the caller's strings may change under ItemFound

  std::vector<Frame> stack;
  auto enter = [&](std::wstring path, int depth) {
    auto listing = m_Lister.List(path);
    if (!listing) return;  // unreadable: passed over
    for (const auto& frame : stack) {
      if (frame.identity == listing->identity) return;  // a link leading back up
    }
    SortByName(listing->entries);
    stack.push_back(Frame{std::move(path), std::move(listing->entries), 0, depth, listing->identity});
  };

  enter(folder, 0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    // Copies: ItemFound and entering a subfolder may move the frames.
    const FolderEntry entry = top.entries[top.next++];
    const std::wstring parent = top.path;
    const int depth = top.depth;

    if (entry.isFolder) {
      if (folders && Matches(pat, entry.name)) m_Sink.ItemFound(parent, entry.name, L"");
      if (recursive && (limit <= 0 || depth < limit)) enter(parent + L"\\" + entry.name, depth + 1);
    } else if (entry.isFolderShortcut) {
      if (folders && Matches(pat, entry.name)) m_Sink.ItemFound(parent, entry.name, L"");
    } else if (!folders && Matches(pat, entry.name)) {
      m_Sink.ItemFound(parent, L"", entry.name);
    }
  }
}

}  // namespace kdr::standins
