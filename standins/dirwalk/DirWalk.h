// The directory walker of the host platform (a stand-in for its control):
// walks one folder and raises ItemFound for what it finds, synchronously.
//
// Walk(mode, pattern, folder):
// - mode 2 reports every subfolder (links to folders included) and every
//   shortcut to a folder as FolderName; mode 0 reports every other file as
//   FileName. Any other mode is an invalid call (failure 5).
// - The pattern is matched against each name with "*" and "?", without regard
//   to case; a name also matches when it does with a "." appended, so that
//   "*." and "*.*" match every name. An empty pattern matches every name.
// - With Recursive, the walk goes depth first into every subfolder (not into
//   shortcuts), each folder reported before its contents; items of one folder
//   come in name order, without regard to case, as the lister orders names
//   (FolderLister::SortByName).
// - ParentPath is exactly the folder string given for items directly in it and
//   ParentPath & "\" & FolderName below, never normalised.
// - WalkLimit is the number of folder levels below the walked folder that a
//   recursive walk enters: 1 reports the walked folder's items and those of
//   its subfolders, and so on; the folders at the last level are reported but
//   not entered. 0 or less: no limit. A walk takes Recursive and WalkLimit as
//   they are when it starts.
// - A walk enters each real folder at most once, however many links, junctions
//   or paths lead to it: a folder met again (a link back up, or a second way to
//   one already walked) is reported but not entered, so no walk loops and none
//   grows beyond the folders it enters; a folder that cannot be read is passed
//   over.
// - Two walks in a row over the same folder string, at the same depth of
//   nesting (the pair a browser makes: the folders, then the files), read each
//   folder once: the second takes a folder's entries from the first's listing
//   when the folder is still the one listed, with the same time stamps, and
//   was not changed in the last moments before it was listed; any other folder
//   is read afresh. Nothing is kept beyond the second walk of a pair, so a
//   report is never older than the pair.
// - ItemFound may start further walks on the same walker, to any depth; the
//   outer walk then goes on where it was.
#pragma once

#include <cstdint>
#include <string>

#include "standins/dirwalk/FolderLister.h"
#include "standins/dirwalk/PairCache.h"
#include "standins/dirwalk/Reporting.h"

namespace kdr::standins {

class DirWalk final {
 public:
  static constexpr std::int32_t kModeFiles = 0;
  static constexpr std::int32_t kModeFolders = 2;

  DirWalk(FolderLister& lister, ItemSink& sink);
  ~DirWalk();
  DirWalk(const DirWalk&) = delete;
  DirWalk& operator=(const DirWalk&) = delete;

  void SetRecursive(bool value) { m_Recursive = value; }
  void SetWalkLimit(std::int16_t value) { m_WalkLimit = value; }
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder);

  bool Recursive() const { return m_Recursive; }
  std::int16_t WalkLimit() const { return m_WalkLimit; }

  // The name-matching rule of Walk.
  static bool Matches(const std::wstring& pattern, const std::wstring& name);

 private:
  FolderLister& m_Lister;
  ItemSink& m_Sink;
  bool m_Recursive = false;
  std::int16_t m_WalkLimit = 0;
  PairCache m_Pairs;
};

}  // namespace kdr::standins
