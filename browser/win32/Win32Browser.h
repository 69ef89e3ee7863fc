// The browser's shell port on Windows: shortcut files read once, checked,
// and parsed from the checked bytes by the shell link object.
#pragma once

#include <memory>

#include "browser/ShellPort.h"

namespace kdr::browser::win32 {

// A new parser (the shell link class object) per CreateShell, but while a
// reuse scope lives: then one parser, and the folder last found for a folder
// text. The folder, item and link each hold their own part, so each is
// released when the core drops it (a reused one when the scope ends).
class Win32ShellFactory final : public ShellFactory {
 public:
  // Throws 429 when the shell link class cannot be had.
  std::unique_ptr<Shell> CreateShell() override;
  std::shared_ptr<void> Reuse() override;

  struct Kept;

 private:
  std::weak_ptr<Kept> m_Kept;
};

}  // namespace kdr::browser::win32
