// The browser's shell port on Windows: shortcuts read through the shell
// automation objects.
#pragma once

#include <memory>

#include "browser/ShellPort.h"

namespace kdr::browser::win32 {

// A new Shell object per CreateShell; the folder, item and link each hold
// their own interface, so each is released when the core drops it.
class Win32ShellFactory final : public ShellFactory {
 public:
  // Throws 429 when the shell object cannot be created.
  std::unique_ptr<Shell> CreateShell() override;
};

}  // namespace kdr::browser::win32
