// String resources of a library loaded as data. Windows adapter:
// settings/win32/Win32StringResources.cpp (LoadLibraryExW as data file,
// FreeLibrary, LoadStringW).
#pragma once

#include <cstdint>
#include <string>

#include "base/NonCopyable.h"

namespace kdr::settings {

using ModuleHandle = std::uintptr_t;  // 0: none (lookups then go to the host's executable)

class StringResources : public NonCopyable {
 public:
  virtual ~StringResources() = default;
  // The library's code never runs. 0 on failure.
  virtual ModuleHandle LoadLibraryAsData(const std::wstring& fileName) = 0;
  virtual void FreeLibrary(ModuleHandle module) = 0;
  // As the platform's LoadString: copies at most bufferChars - 1 characters and
  // a NUL, returns the count copied, 0 when the id is missing.
  virtual int LoadString(ModuleHandle module, std::uint32_t id, wchar_t* buffer, int bufferChars) = 0;
};

}  // namespace kdr::settings
