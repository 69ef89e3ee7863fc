// The shell of native runs: shortcut files in the stand-in format of
// base/native/StandInShortcut.h. Any other file is no shortcut, and reading
// its link fails as on Windows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "browser/ShellPort.h"
#include "base/native/NativePathMap.h"

namespace kdr::browser::native {

using kdr::native::NativePathMap;

class NativeShellFactory final : public ShellFactory {
 public:
  explicit NativeShellFactory(const NativePathMap& paths) : m_Paths(paths) {}
  std::unique_ptr<Shell> CreateShell() override;

 private:
  const NativePathMap& m_Paths;
};

}  // namespace kdr::browser::native
