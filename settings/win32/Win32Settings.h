// The settings ports on Windows: the registry, string resources of a library
// loaded as data, and the GUI font and user locale, all through the wide calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/FontPort.h"
#include "settings/RegistryPort.h"
#include "settings/StringResourcePort.h"

namespace kdr::settings::win32 {

// RegOpenKeyExW, RegCreateKeyExW, RegQueryValueExW, RegSetValueExW and
// RegCloseKey under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE. A failed open or
// create leaves the key 0; calls on key 0 give ERROR_INVALID_HANDLE without
// reaching the platform.
class Win32Registry final : public Registry {
 public:
  long OpenKey(RegRoot root, const std::wstring& subkey, std::uint32_t access, RegKey& key) override;
  long CreateKey(RegRoot root, const std::wstring& subkey, std::uint32_t access, RegKey& key) override;
  long QueryValue(RegKey key, const std::wstring& name, std::uint32_t& type, std::byte* data,
                  std::uint32_t& size) override;
  long SetStringValue(RegKey key, const std::wstring& name, const std::wstring& value) override;
  long CloseKey(RegKey key) override;
  // MultiByteToWideChar in CP_ACP over every byte: embedded NULs are kept.
  std::wstring NarrowToText(std::string_view bytes) override;
};

// LoadLibraryExW as a data file, FreeLibrary and LoadStringW. Module 0 goes to
// the platform as a null instance, which it resolves to the process's
// executable.
class Win32StringResources final : public StringResources {
 public:
  ModuleHandle LoadLibraryAsData(const std::wstring& fileName) override;
  void FreeLibrary(ModuleHandle module) override;
  // A buffer of no characters gives 0: LoadStringW would store a pointer
  // into the resource there instead of copying.
  int LoadString(ModuleHandle module, std::uint32_t id, wchar_t* buffer, int bufferChars) override;
};

// GDI and the user locale; every handle goes to the platform as given, null
// ones included.
class Win32FontServices final : public FontServices {
 public:
  GdiObject GetStockGuiFont() override;
  GdiObject SelectObject(DeviceContext dc, GdiObject object) override;
  int GetTextFace(DeviceContext dc, int count, wchar_t* buffer) override;
  std::uint32_t GetUserDefaultLCID() override;
  void ReleaseDC(WindowHandle window, DeviceContext dc) override;
  void DeleteObject(GdiObject object) override;
};

}  // namespace kdr::settings::win32
