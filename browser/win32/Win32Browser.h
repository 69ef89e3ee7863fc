// The browser's shell port on Windows: shortcuts read through the shell
// automation objects.
#pragma once

#include <memory>

#include "browser/ShellPort.h"

namespace kdr::browser::win32 {

// A new Shell object per CreateShell, but while a reuse scope lives: then
// one shell object, and the folder object last obtained for a folder text.
// The folder, item and link each hold their own interface, so each is
// released when the core drops it (a reused one when the scope ends).
class Win32ShellFactory final : public ShellFactory {
 public:
  // Throws 429 when the shell object cannot be created.
  std::unique_ptr<Shell> CreateShell() override;
  std::shared_ptr<void> Reuse() override;

  struct Kept;

 private:
  std::weak_ptr<Kept> m_Kept;
};

}  // namespace kdr::browser::win32
