// A walk's reports: the pattern's match, and ItemFound.
#include "standins/dirwalk/Reporting.h"

#include <cstddef>

#include "base/Text.h"

namespace kdr::standins {
namespace {

const std::wstring kNone;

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

// Patterns every name matches, the "." after it counted: "*", "*.", "*.*".
bool MatchesEveryName(const std::wstring& lowered) {
  return lowered.empty() || lowered == L"*" || lowered == L"*." || lowered == L"*.*";
}

}  // namespace

NamePattern::NamePattern(std::wstring_view pattern)
    : m_Lowered(LowerCase(pattern)), m_EveryName(MatchesEveryName(m_Lowered)) {}

bool NamePattern::MatchesLowered(std::wstring_view name) const {
  return m_Lowered.empty() || MatchesFolded(m_Lowered, name, false) || MatchesFolded(m_Lowered, name, true);
}

Reporter::Reporter(ItemSink& sink, PairCache::Turn& turn, bool folders, std::wstring_view pattern)
    : m_Sink(sink), m_Turn(turn), m_Folders(folders), m_Pattern(pattern) {}

void Reporter::Entry(const std::wstring& parentPath, const FolderEntry& entry, std::wstring_view name) {
  const bool asFolder = entry.isFolder || entry.isFolderShortcut;
  if (asFolder != m_Folders || !m_Pattern.Matches(name)) return;
  m_Name.assign(name);
  m_Sink.ItemFound(parentPath, asFolder ? m_Name : kNone, asFolder ? kNone : m_Name);
  m_Turn.NestedWalksEnded();
}

}  // namespace kdr::standins
