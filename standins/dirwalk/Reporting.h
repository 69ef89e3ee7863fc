// What a walk reports of a folder's entries, and how: the name pattern, and
// ItemFound with the folder string, the folder's name or the file's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/NonCopyable.h"
#include "standins/dirwalk/FolderLister.h"
#include "standins/dirwalk/PairCache.h"

namespace kdr::standins {

// Where a walk's reports go: the control's ItemFound event.
class ItemSink : public NonCopyable {
 public:
  virtual ~ItemSink() = default;
  virtual void ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                         const std::wstring& fileName) = 0;
};

// A pattern of "*" and "?", matched against a name without regard to case;
// a name also matches when it does with a "." appended, so that "*." and
// "*.*" match every name. An empty pattern matches every name.
class NamePattern final {
 public:
  explicit NamePattern(std::wstring_view pattern);
  bool Matches(std::wstring_view name) const { return m_EveryName || MatchesLowered(name); }

 private:
  bool MatchesLowered(std::wstring_view name) const;

  std::wstring m_Lowered;  // a copy: the caller's strings may change under ItemFound
  bool m_EveryName;
};

// The reports of one walk.
class Reporter final {
 public:
  // folders: the walk reports subfolders and shortcuts to folders, else
  // every other file. turn: the walk's part in the pair cache, which loses
  // what the walks started inside a report leave.
  Reporter(ItemSink& sink, PairCache::Turn& turn, bool folders, std::wstring_view pattern);
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // The entry of the folder at the path, named name, when the walk reports
  // it.
  void Entry(const std::wstring& parentPath, const FolderEntry& entry, std::wstring_view name);

 private:
  ItemSink& m_Sink;
  PairCache::Turn& m_Turn;
  const bool m_Folders;
  const NamePattern m_Pattern;
  std::wstring m_Name;  // the name reported, kept for the walk (the listings keep theirs together)
};

}  // namespace kdr::standins
