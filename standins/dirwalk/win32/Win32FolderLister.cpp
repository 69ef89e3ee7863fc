// Listing one folder on Windows for the directory walker.
#include "standins/dirwalk/win32/Win32FolderLister.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/Failure.h"
#include "base/ScopeGuard.h"
#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "base/win32/ShellLinkFile.h"

namespace kdr::standins::win32 {
namespace {

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return EndsWithSeparator(folder) ? folder + name : folder + L"\\" + name;
}

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}
std::int64_t Ticks(const LARGE_INTEGER& time) { return time.QuadPart; }

bool Settled(std::int64_t written) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return Ticks(now) - written >= kSettledAfterSeconds * 10'000'000;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path a shortcut file holds, or "" when it is none or holds none: the
// file read once, and the bytes the strict reader passed are what the
// platform's parser reads.
std::wstring LinkTarget(kdr::win32::ShellLinkParser& parser, const std::wstring& file) {
  return parser.Target(kdr::win32::ReadShellLinkFile(file));
}

// A file id the file system gives where it has none (0), or where its own
// ids do not fit in 64 bits (all ones).
bool UsableId(const LARGE_INTEGER& id) { return id.QuadPart != 0 && id.QuadPart != -1; }

// The folder opened for reading its entries; "X:" is the drive's root.
kdr::win32::UniqueKernelHandle OpenFolder(const std::wstring& folder) {
  const std::wstring path = folder.size() == 2 && folder[1] == L':' ? folder + L"\\" : folder;
  return kdr::win32::UniqueKernelHandle(::CreateFileW(path.c_str(),
                                                      FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The entries by FindFirstFileExW, which every file system serves: no ids,
// so each subfolder's identity is asked for when it is entered.
// False when the folder cannot be read.
template <class Add>
bool ListWithoutIds(const std::wstring& folder, Add& add) {
  WIN32_FIND_DATAW data{};
  const kdr::win32::UniqueFind find(::FindFirstFileExW(Join(folder, L"*").c_str(), FindExInfoBasic, &data,
                                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder can be read
  do {
    add(std::wstring_view(data.cFileName), data.dwFileAttributes, nullptr);
  } while (::FindNextFileW(find.get(), &data));
  return true;
}

// What the second walk of a pair learns as it goes: each subfolder's facts
// as its parent's entries give them, read again when the walk looks at the
// parent, by the path the walk reaches it by (the parent's, "\" and the
// name). Every listing of the first walk shares it, so it lasts no longer
// than they do: the pair.
struct WalkedTree {
  mutable std::unordered_map<std::wstring, FolderFacts> seen;
};

constexpr std::size_t kListingBufferBytes = 64 * 1024;

// The entries of the open folder with their ids, a large buffer at a time,
// each to add(name, attributes, facts): facts only of a folder that is no
// link, junction or mount point, which lies on its parent's volume (the
// others are asked where they lead). False when the file system gives no
// ids at all; any other failure part way leaves the entries read so far.
template <class Add>
bool ReadEntries(HANDLE folder, std::uint64_t volume, std::vector<std::uint64_t>& buffer, Add& add) {
  buffer.resize(kListingBufferBytes / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, request, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
      return request != FileIdBothDirectoryRestartInfo || ::GetLastError() == ERROR_NO_MORE_FILES;
    }
    request = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto& data = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      const bool plain = (data.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && UsableId(data.FileId);
      const FolderFacts facts{{volume, static_cast<std::uint64_t>(data.FileId.QuadPart), Ticks(data.CreationTime)},
                              {Ticks(data.LastWriteTime), Ticks(data.ChangeTime)}};
      add(std::wstring_view(data.FileName, data.FileNameLength / sizeof(wchar_t)), data.FileAttributes,
          plain ? &facts : nullptr);
      if (data.NextEntryOffset == 0) break;
      bytes += data.NextEntryOffset;
    }
  }
}

// The folder at path; known, what its parent's listing told of it (then
// already admitted). The file system is asked for its identity only when
// nothing is known: that is what costs (the volume's serial number).
std::optional<FolderListing> ListAt(const std::wstring& folder, const FolderFacts* known,
                                    const std::shared_ptr<const void>& walked, FolderLister::Admission& admission,
                                    std::vector<std::uint64_t>& buffer,
                                    std::unique_ptr<kdr::win32::ShellLinkParser>& parser) {
  if (folder.empty()) return std::nullopt;
  const kdr::win32::UniqueKernelHandle handle = OpenFolder(folder);
  if (!handle) return std::nullopt;
  FolderListing listing;
  listing.walked = walked ? walked : std::make_shared<const WalkedTree>();
  if (known) {
    listing.identity = known->identity;
    listing.stamp = known->stamp;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!::GetFileInformationByHandle(handle.get(), &info) ||
        !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &times, sizeof times)) {
      return std::nullopt;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    listing.identity = {info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        Ticks(times.CreationTime)};
    listing.stamp = {Ticks(times.LastWriteTime), Ticks(times.ChangeTime)};
    if (!admission.Admit(listing.identity)) return std::nullopt;  // met again
  }
  listing.settled = Settled(listing.stamp.written);

  auto add = [&](std::wstring_view name, DWORD attributes, const FolderFacts* facts) {
    if (name == L"." || name == L"..") return;
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool isFolderShortcut = false;
    if (!isFolder && IsShortcutName(name)) {
      // A shortcut that cannot be read is an ordinary file.
      IgnoringFailure([&] {
        if (!parser) parser = std::make_unique<kdr::win32::ShellLinkParser>();
        isFolderShortcut = IsFolder(LinkTarget(*parser, Join(folder, std::wstring(name))));
      });
    }
    FolderEntry& entry = listing.Add(name, isFolder, isFolderShortcut);
    if (isFolder && facts) listing.SetFacts(entry, *facts);
  };

  if (!ReadEntries(handle.get(), listing.identity.volume, buffer, add)) {
    // A file system that cannot give the ids at all is listed without them.
    if (!ListWithoutIds(folder, add)) return std::nullopt;
  }
  return listing;
}

// Whether the folder at path is still the one listed (the first walk's
// listing) with its stamp: a subfolder by its facts in its parent's entries
// as the second walk read them again a moment ago, any other folder by its
// own. A folder with subfolders has its entries read again for them: one
// folder opened for all its subfolders, which a library has most of.
bool LooksUnchanged(const std::wstring& folder, const FolderListing& listing, std::vector<std::uint64_t>& buffer) {
  if (folder.empty()) return false;
  const auto* tree = static_cast<const WalkedTree*>(listing.walked.get());
  std::optional<FolderFacts> seen;
  if (tree) {
    if (const auto it = tree->seen.find(folder); it != tree->seen.end()) {
      seen = it->second;
      tree->seen.erase(it);  // one look at what was read: a later one reads again
    }
  }
  if (seen && !(seen->identity == listing.identity && seen->stamp == listing.stamp)) return false;
  const bool subfolders = tree && std::any_of(listing.entries.begin(), listing.entries.end(),
                                              [](const FolderEntry& entry) { return entry.facts != 0; });
  if (seen && !subfolders) return true;
  const kdr::win32::UniqueKernelHandle handle = OpenFolder(folder);
  if (!handle) return false;
  if (!seen) {
    FILE_BASIC_INFO times{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &times, sizeof times) ||
        (times.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || Ticks(times.CreationTime) != listing.identity.born ||
        !(FolderStamp{Ticks(times.LastWriteTime), Ticks(times.ChangeTime)} == listing.stamp)) {
      return false;
    }
  }
  if (subfolders) {
    std::wstring path;
    auto add = [&](std::wstring_view name, DWORD attributes, const FolderFacts* facts) {
      if (!facts || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == L"." || name == L"..") return;
      path.assign(folder).append(1, L'\\').append(name);
      tree->seen.insert_or_assign(path, *facts);
    };
    ReadEntries(handle.get(), listing.identity.volume, buffer, add);  // none read: each is opened
  }
  return true;
}

}  // namespace

// The buffer is taken out while it is used: a listing made meanwhile (none
// is, but nothing depends on that) makes its own.
template <class Use>
auto Win32FolderLister::InBuffer(Use&& use) {
  std::vector<std::uint64_t> buffer = std::move(m_Buffer);
  const ScopeGuard keep([&] { m_Buffer = std::move(buffer); });
  return use(buffer);
}

std::optional<FolderListing> Win32FolderLister::List(const std::wstring& folder, Admission& admission) noexcept {
  std::optional<FolderListing> listing;
  IgnoringFailure([&] {
    listing = InBuffer([&](auto& buffer) { return ListAt(folder, nullptr, nullptr, admission, buffer, m_Parser); });
  });
  return listing;
}

std::optional<FolderListing> Win32FolderLister::ListSubfolder(const FolderListing& parent, const FolderEntry& entry,
                                                              const std::wstring& folder,
                                                              Admission& admission) noexcept {
  std::optional<FolderListing> listing;
  IgnoringFailure([&] {
    const FolderFacts* known = parent.FactsOf(entry);
    if (known && !admission.Admit(known->identity)) return;  // met again: not even opened
    listing = InBuffer([&](auto& buffer) { return ListAt(folder, known, parent.walked, admission, buffer, m_Parser); });
  });
  return listing;
}

bool Win32FolderLister::Unchanged(const std::wstring& folder, const FolderListing& listing) noexcept {
  bool unchanged = false;
  IgnoringFailure([&] { unchanged = InBuffer([&](auto& buffer) { return LooksUnchanged(folder, listing, buffer); }); });
  return unchanged;
}

}  // namespace kdr::standins::win32
