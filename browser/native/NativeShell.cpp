// The shell objects of native runs, over the stand-in shortcut files.
#include "browser/native/NativeShell.h"

#include <system_error>

#include "base/Failure.h"
#include "base/native/StandInShortcut.h"

namespace kdr::browser::native {
namespace {

// Leads from a folder path to a shortcut's target in steps: the shell gives a folder, the folder
// an item, the item a link. A folder or name that isn't there comes back as null, while a file
// that doesn't read as a shortcut raises a failure from GetLink.
[[noreturn]] void NoShortcut() { Raise(err::kUnspecified); }

class NativeLink final : public ShellLink {
 public:
  explicit NativeLink(std::wstring target) : m_Target(std::move(target)) {}
  std::wstring Path() override { return m_Target; }

 private:
  std::wstring m_Target;
};

class NativeItem final : public ShellItem {
 public:
  explicit NativeItem(std::filesystem::path file) : m_File(std::move(file)) {}

  // Reads the file at each call, so a link keeps the target as it stood then.
  std::unique_ptr<ShellLink> GetLink() override {
    auto target = kdr::native::ReadStandInShortcut(m_File);
    if (!target) NoShortcut();
    return std::make_unique<NativeLink>(std::move(*target));
  }

 private:
  std::filesystem::path m_File;
};

class NativeFolder final : public ShellFolder {
 public:
  NativeFolder(const NativePathMap& paths, std::wstring folder) : m_Paths(paths), m_Folder(std::move(folder)) {}

  std::unique_ptr<ShellItem> ParseName(const std::wstring& name) override {
    // An empty name would otherwise name the folder itself.
    if (name.empty()) return nullptr;
    std::wstring path = m_Folder;
    // "C:\" stays as it is; "C:\T" becomes "C:\T\".
    if (path.empty() || path.back() != L'\\') path += L'\\';
    const auto file = m_Paths.ToNative(path + name);
    std::error_code ec;
    // Links are not followed, so a dangling one counts as present; a status error other than
    // not_found still gives an item.
    if (!file || std::filesystem::symlink_status(*file, ec).type() == std::filesystem::file_type::not_found) {
      return nullptr;
    }
    return std::make_unique<NativeItem>(*file);
  }

 private:
  const NativePathMap& m_Paths;
  std::wstring m_Folder;
};

class NativeShellObject final : public Shell {
 public:
  explicit NativeShellObject(const NativePathMap& paths) : m_Paths(paths) {}

  std::unique_ptr<ShellFolder> NameSpace(const std::wstring& folder) override {
    const auto path = m_Paths.ToNative(folder);
    std::error_code ec;
    if (!path || !std::filesystem::is_directory(*path, ec)) return nullptr;
    return std::make_unique<NativeFolder>(m_Paths, folder);
  }

 private:
  // Held by reference, here and in each folder made: the map must outlive them.
  const NativePathMap& m_Paths;
};

}  // namespace

std::unique_ptr<Shell> NativeShellFactory::CreateShell() { return std::make_unique<NativeShellObject>(m_Paths); }

}  // namespace kdr::browser::native
