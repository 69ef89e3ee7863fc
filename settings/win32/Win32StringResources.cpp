// The string-resource port on Windows: a library loaded as data, LoadStringW.
#include "settings/win32/Win32Settings.h"

#include "base/win32/WinApi.h"

namespace kdr::settings::win32 {
namespace {

// Wraps the platform's module handles as numbers. A module from LoadLibraryAsData serves
// LoadString until the caller passes it to FreeLibrary; nothing here tracks it.
HINSTANCE AsModule(ModuleHandle module) { return reinterpret_cast<HINSTANCE>(module); }

}  // namespace

ModuleHandle Win32StringResources::LoadLibraryAsData(const std::wstring& fileName) {
  return reinterpret_cast<ModuleHandle>(::LoadLibraryExW(fileName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

void Win32StringResources::FreeLibrary(ModuleHandle module) {
  // A failed load gives 0, so its result can come here unchecked.
  if (module != 0) ::FreeLibrary(AsModule(module));
}

int Win32StringResources::LoadString(ModuleHandle module, std::uint32_t id, wchar_t* buffer, int bufferChars) {
  if (buffer == nullptr || bufferChars <= 0) return 0;
  return ::LoadStringW(AsModule(module), id, buffer, bufferChars);
}

}  // namespace kdr::settings::win32
