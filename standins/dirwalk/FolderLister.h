// What the directory walker needs of a file system: one folder's entries at a
// time, with enough to tell folders, shortcuts to folders and files apart, to
// recognise a folder met again however it is reached, and to tell whether a
// folder listed a moment ago is still as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/NonCopyable.h"
#include "base/Text.h"

namespace kdr::standins {

// Names one folder however it is reached (device and inode natively; volume
// serial, file id and creation time on Windows, where a file system mounted
// inside another may give its folders the same volume and ids as those of a
// second one: Wine gives every such mount volume 0 and its top folder id 1).
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::int64_t born = 0;  // the creation time where the lister has one
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// What changes whenever a folder's entries do: its last-write time, and its
// change time, which a program can set back no more than the system's clock
// (the last-write time it can restore).
struct FolderStamp {
  std::int64_t written = 0;
  std::int64_t other = 0;
  friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
};

// What a listing knows surely of a subfolder without opening it.
struct FolderFacts {
  FolderIdentity identity;
  FolderStamp stamp;
};

// A file that may be a shortcut, by its name: only such a file is read to
// tell whether it leads to a folder.
inline bool IsShortcutName(std::wstring_view name) { return EndsWithNoCase(name, L".lnk"); }

struct FolderEntry {
  std::uint32_t nameAt = 0;  // the entry's own name, no path, among the listing's names
  std::uint32_t nameSize = 0;
  bool isFolder = false;          // a folder, or a link that leads to one
  bool isFolderShortcut = false;  // a shortcut file whose target is a folder
  std::uint32_t facts = 0;        // for a folder, its facts in the listing (from 1), 0 for none
};

// A stamp is settled when its last-write time lies this far in the past when
// it is read: a later change then shows in the stamp even on the coarsest
// file systems (two seconds).
inline constexpr std::int64_t kSettledAfterSeconds = 3;

// One folder's entries, their names kept one after another (one allocation
// for them all, however many there are).
struct FolderListing {
  FolderIdentity identity;  // of the folder listed
  FolderStamp stamp;        // as it was just before its entries were read
  // The stamp is old enough that any later change to the entries shows in
  // it (time stamps are coarse on some file systems).
  bool settled = false;
  std::string place;  // where the lister found it, in its own terms
  // What the lister keeps open of the folder while it is walked (for its
  // subfolders); the walker lets go of it once done with the folder.
  std::shared_ptr<const void> hold;
  // What the lister keeps of the walked folder for as long as any listing
  // of the walk is kept (to look at this one again from there); may be none.
  std::shared_ptr<const void> walked;
  std::vector<FolderEntry> entries;  // any order; never "." or ".."
  std::wstring names;
  std::vector<FolderFacts> facts;  // what the listing knows of some of its folders

  std::wstring_view NameOf(const FolderEntry& entry) const { return {names.data() + entry.nameAt, entry.nameSize}; }
  const FolderFacts* FactsOf(const FolderEntry& entry) const {
    return entry.facts == 0 ? nullptr : &facts[entry.facts - 1];
  }
  // A new entry of this name, last.
  FolderEntry& Add(std::wstring_view name, bool isFolder, bool isFolderShortcut = false) {
    FolderEntry entry;
    entry.nameAt = static_cast<std::uint32_t>(names.size());
    entry.nameSize = static_cast<std::uint32_t>(name.size());
    entry.isFolder = isFolder;
    entry.isFolderShortcut = isFolderShortcut;
    names.append(name);
    return entries.emplace_back(entry);
  }
  void SetFacts(FolderEntry& entry, const FolderFacts& known) {
    facts.push_back(known);
    entry.facts = static_cast<std::uint32_t>(facts.size());
  }
};

class FolderLister : public NonCopyable {
 public:
  // The walker's record of the folders it entered: whether the folder of
  // this identity is entered now (false when it was already). A lister asks
  // before it reads a folder's entries.
  class Admission : public NonCopyable {
   public:
    virtual bool Admit(const FolderIdentity& identity) = 0;

   protected:
    ~Admission() = default;
  };

  virtual ~FolderLister() = default;
  // The folder at a Windows path, or none when it cannot be read (missing,
  // no folder, no permission) or admission refuses it. Entries that cannot
  // be examined are left out. Never throws.
  virtual std::optional<FolderListing> List(const std::wstring& folder, Admission& admission) noexcept = 0;
  // The subfolder entry of a folder listed by this lister, at the Windows
  // path folder (the parent's path & "\" & its name); as List.
  virtual std::optional<FolderListing> ListSubfolder(const FolderListing& /*parent*/, const FolderEntry& /*entry*/,
                                                     const std::wstring& folder, Admission& admission) noexcept {
    return List(folder, admission);
  }
  // Whether the folder at the Windows path is still the one listed, with
  // the stamp it had then; false whenever that cannot be told.
  virtual bool Unchanged(const std::wstring& /*folder*/, const FolderListing& /*listing*/) noexcept { return false; }
  // The listing's entries in the order a walk reports them: name order
  // without regard to case, as the platform has it. Throws for want of
  // memory.
  virtual void SortByName(FolderListing& listing) = 0;
};

}  // namespace kdr::standins
