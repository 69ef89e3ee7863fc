// The stand-in shortcut format's reader and writer.
#include "browser/native/NativeShell.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "component/Failure.h"
#include "component/Text.h"

namespace kdr::browser::native {
namespace {

constexpr std::string_view kMagic = "KDRLINK\n";
constexpr std::size_t kMaxShortcutBytes = 32 * 1024;  // a path is far shorter

[[noreturn]] void NoShortcut() { Raise(kShellLinkUnreadable, L"Unspecified error"); }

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
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_, ec)) NoShortcut();
    std::ifstream in(file_, std::ios::binary);
    if (!in) NoShortcut();
    std::string content(kMaxShortcutBytes, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.compare(0, kMagic.size(), kMagic) != 0) NoShortcut();
    const auto body = std::string_view(content).substr(kMagic.size());
    return std::make_unique<NativeLink>(FromUtf8(body.substr(0, body.find_first_of("\r\n"))));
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

void WriteStandInShortcut(const std::filesystem::path& file, const std::wstring& target) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << kMagic << ToUtf8(target) << '\n';
  out.close();
  if (!out) Raise(err::kPathFileAccessError, L"Path/File access error");
}

}  // namespace kdr::browser::native
