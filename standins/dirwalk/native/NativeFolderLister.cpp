// The walker's folder listing over real POSIX folders.
#include "standins/dirwalk/native/NativeFolderLister.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/Failure.h"
#include "base/Text.h"
#include "base/native/StandInShortcut.h"

namespace kdr::standins {
namespace fs = std::filesystem;

bool NativeFolderLister::IsFolderShortcut(const fs::path& file, const std::wstring& name) {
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

std::optional<FolderListing> NativeFolderLister::List(const std::wstring& folder) noexcept {
  std::optional<FolderListing> out;
  IgnoringFailure([&] {
    const auto native = m_Paths.ToNative(folder);
    if (!native) return;
    struct stat info {};
    if (::stat(native->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;

    FolderListing listing;
    listing.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    std::error_code ec;
    fs::directory_iterator it(*native, ec);
    if (ec) return;  // no permission to read it

    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      FolderEntry entry;
      entry.name = FromUtf8(it->path().filename().string());
      std::error_code statusError;
      const auto type = fs::status(it->path(), statusError).type();
      if (type == fs::file_type::directory) {
        entry.isFolder = true;
      } else if (type == fs::file_type::regular) {
        entry.isFolderShortcut = IsFolderShortcut(it->path(), entry.name);
      } else {
        continue;
      }
      listing.entries.push_back(std::move(entry));
    }
    // An error part way through leaves the entries read so far.
    out = std::move(listing);
  });
  return out;
}

}  // namespace kdr::standins
