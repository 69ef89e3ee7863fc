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

}  // namespace

bool NativeFolderLister::IsFolderShortcut(const std::string& file, const std::wstring& name) {
  if (LowerCase(RightChars(name, 4)) != L".lnk") return false;
  bool result = false;
  IgnoringFailure([&] {
    const auto link = native::ReadStandInShortcut(file);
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
    if (path) out = ListAt(path->string(), std::nullopt, admission);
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
    if (entry.identity && !admission.Admit(*entry.identity)) return;
    const std::string path = parent.place + "/" + ToUtf8(entry.name);
    out = ListAt(path, entry.identity, admission);
    if (out) return;
    // A name that is no UTF-8 does not read back the same: such a folder is
    // found by its Windows path, as the drive mapping finds it.
    const auto mapped = m_Paths.ToNative(folder);
    if (mapped && mapped->string() != path) out = ListAt(mapped->string(), entry.identity, admission);
  });
  return out;
}

std::optional<FolderListing> NativeFolderLister::ListAt(const std::string& path,
                                                        const std::optional<FolderIdentity>& admitted,
                                                        Admission& admission) {
  native::UniqueDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor) return std::nullopt;  // missing, no folder, or no permission to read it
  const int fd = descriptor.get();
  const native::UniqueFolderRead dir(::fdopendir(fd));
  if (!dir) return std::nullopt;
  (void)descriptor.release();  // the folder read owns it now
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  FolderListing listing;
  listing.identity = IdentityOf(info);
  // The stamp is read before the entries, so that a change while they are
  // read shows in it afterwards.
  listing.stamp = StampOf(info);
  listing.settled = Settled(info);
  if (!(admitted && *admitted == listing.identity) && !admission.Admit(listing.identity)) return std::nullopt;
  listing.place = path;

  while (const dirent* found = ::readdir(dir.get())) {
    const std::string_view raw = found->d_name;
    if (raw == "." || raw == "..") continue;
    FolderEntry entry;
    unsigned char type = found->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat target {};
      if (::fstatat(fd, found->d_name, &target, 0) != 0) continue;  // a broken link
      type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
      if (type == DT_DIR) {
        entry.identity = IdentityOf(target);
        entry.stamp = StampOf(target);
      }
    }
    if (type != DT_DIR && type != DT_REG) continue;
    entry.name = FromUtf8(raw);
    entry.isFolder = type == DT_DIR;
    if (!entry.isFolder) entry.isFolderShortcut = IsFolderShortcut(path + "/" + found->d_name, entry.name);
    listing.entries.push_back(std::move(entry));
  }
  // An error part way through leaves the entries read so far.
  return listing;
}

bool NativeFolderLister::Unchanged(const std::wstring&, const FolderListing& listing) noexcept {
  struct stat info {};
  return !listing.place.empty() && ::stat(listing.place.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         IdentityOf(info) == listing.identity && StampOf(info) == listing.stamp;
}

}  // namespace kdr::standins
