// The directory walker's algorithm, portable over a FolderLister: the walk
// depth first with its limit; entering folders, the reports and the pair
// cache are pieces of their own.
#include "standins/dirwalk/DirWalk.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "standins/dirwalk/FolderEntering.h"

namespace kdr::standins {

DirWalk::DirWalk(FolderLister& lister, ItemSink& sink) : m_Lister(lister), m_Sink(sink) {}

DirWalk::~DirWalk() = default;

bool DirWalk::Matches(const std::wstring& pattern, const std::wstring& name) {
  return NamePattern(pattern).Matches(name);
}

void DirWalk::Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) {
  if (mode != kModeFiles && mode != kModeFolders) {
    Raise(err::kInvalidProcedureCall);
  }
  // The settings and strings as they are now: ItemFound may change them.
  const bool recursive = m_Recursive;
  const int limit = m_WalkLimit;
  const std::wstring root = folder;

  PairCache::Turn turn(m_Pairs, root);
  Reporter report(m_Sink, turn, mode == kModeFolders, pattern);
  FolderEntering entering(m_Lister, turn);
  std::vector<WalkFrame> stack;
  if (auto frame = entering.Enter(root, 0, nullptr, nullptr)) stack.push_back(std::move(*frame));
  while (!stack.empty()) {
    WalkFrame& top = stack.back();
    if (top.next == top.listing->entries.size()) {
      entering.Leave(top);
      stack.pop_back();
      continue;
    }
    // The listing stays where it is while the frame lives; the frames
    // themselves may move when a subfolder is entered.
    const FolderEntry& entry = top.listing->entries[top.next++];
    const std::wstring_view name = top.listing->NameOf(entry);
    report.Entry(top.path, entry, name);  // a folder before its contents
    if (entry.isFolder && recursive && (limit <= 0 || top.depth < limit)) {
      std::wstring path;
      path.reserve(top.path.size() + 1 + name.size());
      path.append(top.path).append(1, L'\\').append(name);
      if (auto frame = entering.Enter(std::move(path), top.depth + 1, &top, &entry)) {
        stack.push_back(std::move(*frame));
      }
    }
  }
  turn.Finish();
}

}  // namespace kdr::standins
