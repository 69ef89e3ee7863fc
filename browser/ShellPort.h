// Reading shortcut files through the shell's folder objects. Each step may
// give none (null) or fail (throw Failure). Windows adapter:
// browser/win32/Win32Shell.cpp; natively a stand-in format (browser/native/).
#pragma once

#include <memory>
#include <string>

#include "base/NonCopyable.h"

namespace kdr::browser {

class ShellLink : public NonCopyable {
 public:
  virtual ~ShellLink() = default;
  virtual std::wstring Path() = 0;  // the stored target
};

class ShellItem : public NonCopyable {
 public:
  virtual ~ShellItem() = default;
  virtual std::unique_ptr<ShellLink> GetLink() = 0;  // null or throws when no shortcut
};

class ShellFolder : public NonCopyable {
 public:
  virtual ~ShellFolder() = default;
  virtual std::unique_ptr<ShellItem> ParseName(const std::wstring& name) = 0;
};

class Shell : public NonCopyable {
 public:
  virtual ~Shell() = default;
  virtual std::unique_ptr<ShellFolder> NameSpace(const std::wstring& folder) = 0;
};

class ShellFactory : public NonCopyable {
 public:
  virtual ~ShellFactory() = default;
  virtual std::unique_ptr<Shell> CreateShell() = 0;  // throws when it cannot be created
  // While the scope returned lives (a fill, which resolves many shortcuts,
  // most of them side by side), the factory may hand out one shell object
  // again once it made one, and a shell may hand out again the folder it
  // gave last for the same folder text. Every step still runs, and fails,
  // as each call's own; by default nothing is kept.
  virtual std::shared_ptr<void> Reuse() { return nullptr; }
};

}  // namespace kdr::browser
