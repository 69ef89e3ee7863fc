// Reading shortcut files through the shell's folder objects. Each step may
// give none (null) or fail (throw Failure). Windows adapter:
// browser/win32/Win32Shell.cpp; natively a stand-in format (browser/native/).
#pragma once

#include <memory>
#include <string>

namespace kdr::browser {

class ShellLink {
 public:
  virtual ~ShellLink() = default;
  virtual std::wstring Path() = 0;  // the stored target
};

class ShellItem {
 public:
  virtual ~ShellItem() = default;
  virtual std::unique_ptr<ShellLink> GetLink() = 0;  // null or throws when no shortcut
};

class ShellFolder {
 public:
  virtual ~ShellFolder() = default;
  virtual std::unique_ptr<ShellItem> ParseName(const std::wstring& name) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual std::unique_ptr<ShellFolder> NameSpace(const std::wstring& folder) = 0;
};

class ShellFactory {
 public:
  virtual ~ShellFactory() = default;
  virtual std::unique_ptr<Shell> CreateShell() = 0;  // throws when it cannot be created
};

}  // namespace kdr::browser
