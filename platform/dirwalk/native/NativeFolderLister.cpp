// The walker's folder listing over real POSIX folders.
#include "platform/dirwalk/native/NativeFolderLister.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "component/Failure.h"
#include "component/Text.h"

namespace kdr::platform {
namespace fs = std::filesystem;

// Resolves the link through the shell. A null at any step, or a failure, leaves the result false,
// so List keeps the entry as a plain file.
bool NativeFolderLister::IsFolderShortcut(browser::Shell* shell, const std::wstring& folder,
                                          const std::wstring& name) {
  // The extension is compared in lower case, so "Docs.LNK" passes; other names cost no shell call.
  if (!shell || LowerCase(RightChars(name, 4)) != L".lnk") return false;
  bool result = false;
  IgnoringFailure([&] {
    std::wstring folderPart = folder;
    // "C:\Docs" becomes "C:\Docs\", while "C:\" stays as it is.
    if (folderPart.empty() || folderPart.back() != L'\\') folderPart += L'\\';
    auto shellFolder = shell->NameSpace(folderPart);
    if (!shellFolder) return;
    auto item = shellFolder->ParseName(name);
    if (!item) return;
    auto link = item->GetLink();
    if (!link) return;
    const auto target = paths_.ToNative(link->Path());
    std::error_code ec;
    result = target && fs::is_directory(*target, ec);
  });
  return result;
}

// The result is set only as the last step, so a failure thrown midway gives nullopt, not a partial
// listing.
std::optional<FolderListing> NativeFolderLister::List(const std::wstring& folder) noexcept {
  std::optional<FolderListing> out;
  IgnoringFailure([&] {
    const auto native = paths_.ToNative(folder);
    if (!native) return;
    struct stat info {};
    if (::stat(native->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;

    FolderListing listing;
    // Device and inode together identify the folder, so two paths that reach it through links give
    // the same identity.
    listing.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    std::error_code ec;
    fs::directory_iterator it(*native, ec);
    if (ec) return;  // no permission to read it

    std::unique_ptr<browser::Shell> shell;
    IgnoringFailure([&] { shell = shells_.CreateShell(); });  // without one, no folder shortcuts
    // Stepping with increment(ec) ends the loop on a read error, where ++ would throw and lose the
    // entries.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      FolderEntry entry;
      entry.name = FromUtf8(it->path().filename().string());
      // Kept apart from ec, so one entry whose status fails is skipped without ending the loop.
      std::error_code statusError;
      const auto type = fs::status(it->path(), statusError).type();
      if (type == fs::file_type::directory) {
        entry.isFolder = true;
      } else if (type == fs::file_type::regular) {
        entry.isFolderShortcut = IsFolderShortcut(shell.get(), folder, entry.name);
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

}  // namespace kdr::platform
