// The module the kit is linked into: the count of its live objects and locks
// that answers DllCanUnloadNow, and where its file lives.
#pragma once

#include <string>

#include "base/win32/WinApi.h"

namespace kdr::win32 {

// Every COM object of the DLL and every LockServer(TRUE) holds one.
void AddModuleRef() noexcept;
void ReleaseModuleRef() noexcept;
long ModuleRefs() noexcept;

class ModuleRef {
 public:
  ModuleRef() noexcept { AddModuleRef(); }
  ~ModuleRef() { ReleaseModuleRef(); }
  ModuleRef(const ModuleRef&) noexcept { AddModuleRef(); }
  ModuleRef& operator=(const ModuleRef&) = default;
};

HMODULE ThisModule() noexcept;
std::wstring ThisModulePath();    // the DLL's full path
std::wstring ThisModuleFolder();  // without the file name and its backslash

}  // namespace kdr::win32
