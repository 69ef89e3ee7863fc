// The walker's folder listing over real POSIX folders.
#include "standins/dirwalk/native/NativeFolderLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

#include "base/Failure.h"
#include "base/Text.h"
#include "base/native/Handle.h"
#include "base/native/StandInShortcut.h"

namespace kdr::standins {
namespace fs = std::filesystem;

namespace {

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

FolderIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FolderStamp StampOf(const struct stat& info) { return {Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)}; }

bool Settled(const struct stat& info) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - info.st_mtim.tv_sec >= kSettledAfterSeconds;
}

// The name as the component's text (UTF-8 taken as such), into out.
void AsText(std::string_view raw, std::wstring& out) {
  // Mostly ASCII: every byte widened in one pass the compiler vectorises,
  // and the name decoded afresh only when one was not.
  out.resize(raw.size());
  unsigned char any = 0;
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const auto c = static_cast<unsigned char>(raw[at]);
    any |= c;
    out[at] = static_cast<wchar_t>(c);
  }
  if (any >= 0x80) out = FromUtf8(raw);
}

constexpr std::size_t kReadSize = 32 * 1024;  // of entries at a time

// The walked folder, open, and its path: a folder below it is looked at
// again by the path from there, a few names rather than the whole path.
struct WalkedFolder {
  std::shared_ptr<const native::UniqueDescriptor> folder;
  std::string place;
};

}  // namespace

NativeFolderLister::NativeFolderLister(const native::NativePathMap& paths) : m_Paths(paths), m_Read(kReadSize) {}

bool NativeFolderLister::IsFolderShortcut(const std::string& path, const char* raw, std::wstring_view name) {
  // Told by the name first: the file's path is made only for a shortcut.
  if (!IsShortcutName(name)) return false;
  bool result = false;
  IgnoringFailure([&] {
    const auto link = native::ReadStandInShortcut(path + "/" + raw);
    if (!link) return;
    const auto target = m_Paths.ToNative(*link);
    std::error_code ec;
    result = target && fs::is_directory(*target, ec);
  });
  return result;
}

std::optional<FolderListing> NativeFolderLister::List(const std::wstring& folder, Admission& admission) noexcept {
  std::optional<FolderListing> out;
  IgnoringFailure([&] {
    const auto path = m_Paths.ToNative(folder);
    if (path) out = ListAt(AT_FDCWD, path->string(), path->string(), nullptr, admission, nullptr);
  });
  return out;
}

std::optional<FolderListing> NativeFolderLister::ListSubfolder(const FolderListing& parent, const FolderEntry& entry,
                                                               const std::wstring& folder,
                                                               Admission& admission) noexcept {
  std::optional<FolderListing> out;
  IgnoringFailure([&] {
    // A link's target was looked at in the parent's listing: one met again
    // is not even opened.
    const FolderFacts* known = parent.FactsOf(entry);
    if (known && !admission.Admit(known->identity)) return;
    const std::string name = ToUtf8(parent.NameOf(entry));
    const std::string path = parent.place + "/" + name;
    // From the parent's descriptor while it is walked: no second look-up of
    // the whole path.
    const auto* open = static_cast<const native::UniqueDescriptor*>(parent.hold.get());
    out = open ? ListAt(open->get(), name, path, known, admission, parent.walked)
               : ListAt(AT_FDCWD, path, path, known, admission, parent.walked);
    if (out) return;
    // A name that is no UTF-8 does not read back the same: such a folder is
    // found by its Windows path, as the drive mapping finds it.
    const auto mapped = m_Paths.ToNative(folder);
    if (mapped && mapped->string() != path)
      out = ListAt(AT_FDCWD, mapped->string(), mapped->string(), known, admission, parent.walked);
  });
  return out;
}

std::optional<FolderListing> NativeFolderLister::ListAt(int base, const std::string& relative, const std::string& path,
                                                        const FolderFacts* admitted, Admission& admission,
                                                        const std::shared_ptr<const void>& walked) {
  auto held =
      std::make_shared<native::UniqueDescriptor>(::openat(base, relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const native::UniqueDescriptor& folder = *held;
  if (!folder) return std::nullopt;  // missing, no folder, or no permission to read it
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  FolderListing listing;
  listing.identity = IdentityOf(info);
  // The stamp is read before the entries, so that a change while they are
  // read shows in it afterwards.
  listing.stamp = StampOf(info);
  listing.settled = Settled(info);
  if (!(admitted && admitted->identity == listing.identity) && !admission.Admit(listing.identity)) return std::nullopt;
  listing.place = path;
  listing.hold = held;
  listing.walked = walked ? walked : std::make_shared<const WalkedFolder>(WalkedFolder{held, path});

  for (;;) {
    const ssize_t got = ::getdents64(folder.get(), m_Read.data(), m_Read.size());
    if (got <= 0) break;  // the end; an error part way through leaves the entries read so far
    // Room for what this read holds, at most: a name has no more characters
    // than bytes.
    std::size_t entries = 0, characters = 0;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* found = reinterpret_cast<const dirent64*>(m_Read.data() + at);
      at += found->d_reclen;
      ++entries;
      characters += std::char_traits<char>::length(found->d_name);
    }
    listing.entries.reserve(listing.entries.size() + entries);
    listing.names.reserve(listing.names.size() + characters);
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* found = reinterpret_cast<const dirent64*>(m_Read.data() + at);
      at += found->d_reclen;
      const std::string_view raw = found->d_name;
      if (raw == "." || raw == "..") continue;
      unsigned char type = found->d_type;
      std::optional<FolderFacts> facts;
      if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat target {};
        if (::fstatat(folder.get(), found->d_name, &target, 0) != 0) continue;  // a broken link
        type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        if (type == DT_DIR) facts = FolderFacts{IdentityOf(target), StampOf(target)};
      }
      if (type != DT_DIR && type != DT_REG) continue;
      AsText(raw, m_Name);
      const bool shortcut = type == DT_REG && IsFolderShortcut(path, found->d_name, m_Name);
      FolderEntry& entry = listing.Add(m_Name, type == DT_DIR, shortcut);
      if (facts) listing.SetFacts(entry, *facts);
    }
  }
  return listing;
}

bool NativeFolderLister::Unchanged(const std::wstring&, const FolderListing& listing) noexcept {
  if (listing.place.empty()) return false;
  const auto* walked = static_cast<const WalkedFolder*>(listing.walked.get());
  int base = AT_FDCWD;
  const char* path = listing.place.c_str();
  // The walked folder itself is looked at by its whole path, so that one
  // put in its place shows, and with it whatever lies below.
  if (walked && listing.place.size() > walked->place.size() + 1 && listing.place.starts_with(walked->place) &&
      listing.place[walked->place.size()] == '/') {
    base = walked->folder->get();
    path += walked->place.size() + 1;
  }
  struct stat info {};
  return ::fstatat(base, path, &info, 0) == 0 && S_ISDIR(info.st_mode) && IdentityOf(info) == listing.identity &&
         StampOf(info) == listing.stamp;
}

}  // namespace kdr::standins
