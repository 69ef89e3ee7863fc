// The shell objects of native runs, over the stand-in shortcut files.
#include "browser/native/NativeShell.h"

#include <system_error>

#include "base/Failure.h"
#include "base/native/StandInShortcut.h"

namespace kdr::browser::native {
namespace {

[[noreturn]] void NoShortcut() { Raise(err::kUnspecified); }

class NativeLink final : public ShellLink {
 public:
  explicit NativeLink(std::wstring target) : target_(std::move(target)) {}
  std::wstring Path() override { return target_; }

 private:
  std::wstring target_;
};

class NativeItem final : public ShellItem {
 public:
  explicit NativeItem(std::filesystem::path file) : file_(std::move(file)) {}

  std::unique_ptr<ShellLink> GetLink() override {
    auto target = kdr::native::ReadStandInShortcut(file_);
    if (!target) NoShortcut();
    return std::make_unique<NativeLink>(std::move(*target));
  }

 private:
  std::filesystem::path file_;
};

class NativeFolder final : public ShellFolder {
 public:
  NativeFolder(const NativePathMap& paths, std::wstring folder) : paths_(paths), folder_(std::move(folder)) {}

  std::unique_ptr<ShellItem> ParseName(const std::wstring& name) override {
    if (name.empty()) return nullptr;
    std::wstring path = folder_;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    const auto file = paths_.ToNative(path + name);
    std::error_code ec;
    if (!file || std::filesystem::symlink_status(*file, ec).type() == std::filesystem::file_type::not_found) {
      return nullptr;
    }
    return std::make_unique<NativeItem>(*file);
  }

 private:
  const NativePathMap& paths_;
  std::wstring folder_;
};

class NativeShellObject final : public Shell {
 public:
  explicit NativeShellObject(const NativePathMap& paths) : paths_(paths) {}

  std::unique_ptr<ShellFolder> NameSpace(const std::wstring& folder) override {
    const auto path = paths_.ToNative(folder);
    std::error_code ec;
    if (!path || !std::filesystem::is_directory(*path, ec)) return nullptr;
    return std::make_unique<NativeFolder>(paths_, folder);
  }

 private:
  const NativePathMap& paths_;
};

}  // namespace

std::unique_ptr<Shell> NativeShellFactory::CreateShell() { return std::make_unique<NativeShellObject>(paths_); }

}  // namespace kdr::browser::native
