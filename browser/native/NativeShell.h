// A stand-in for the shell's shortcut files on native runs: a ".lnk" file is
// a text file holding "KDRLINK\n" and then the target's Windows path in UTF-8.
// Any other file is no shortcut, and reading its link fails as on Windows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "browser/ShellPort.h"
#include "browser/native/NativePathMap.h"

namespace kdr::browser::native {

// The failure the platform gives when an item is no shortcut (E_FAIL).
inline constexpr std::int32_t kShellLinkUnreadable = static_cast<std::int32_t>(0x80004005u);

class NativeShellFactory final : public ShellFactory {
 public:
  explicit NativeShellFactory(const NativePathMap& paths) : paths_(paths) {}
  std::unique_ptr<Shell> CreateShell() override;

 private:
  const NativePathMap& paths_;
};

// Writes a stand-in shortcut file at file (a native path) pointing to target
// (a Windows path). Throws 75 when it cannot be written.
void WriteStandInShortcut(const std::filesystem::path& file, const std::wstring& target);

}  // namespace kdr::browser::native
