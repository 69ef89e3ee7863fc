// The registry port on Windows: the wide registry calls, so text stays whole.
#include "settings/win32/Win32Settings.h"

#include "base/win32/WinApi.h"

#include <limits>

#include "base/Failure.h"
#include "base/win32/OsError.h"

namespace kdr::settings::win32 {
namespace {

// Carries the registry port's calls to the platform, with keys passed as plain numbers. A key from
// OpenKey or CreateKey serves QueryValue and SetStringValue until the caller hands it to CloseKey;
// nothing here keeps or closes it. These calls report by returned status, while NarrowToText,
// which needs no key, raises on failure.
HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
HKEY AsKey(RegKey key) { return reinterpret_cast<HKEY>(key); }

[[noreturn]] void RaiseLastError() { kdr::win32::RaiseSystemError(::GetLastError()); }

}  // namespace

long Win32Registry::OpenKey(RegRoot root, const std::wstring& subkey, std::uint32_t access, RegKey& key) {
  HKEY opened = nullptr;
  const LONG status = ::RegOpenKeyExW(RootKey(root), subkey.c_str(), 0, access, &opened);
  key = status == ERROR_SUCCESS ? reinterpret_cast<RegKey>(opened) : 0;
  return status;
}

long Win32Registry::CreateKey(RegRoot root, const std::wstring& subkey, std::uint32_t access, RegKey& key) {
  HKEY created = nullptr;
  wchar_t noClass[] = L"";
  const LONG status = ::RegCreateKeyExW(RootKey(root), subkey.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, access,
                                        nullptr, &created, nullptr);
  key = status == ERROR_SUCCESS ? reinterpret_cast<RegKey>(created) : 0;
  return status;
}

long Win32Registry::QueryValue(RegKey key, const std::wstring& name, std::uint32_t& type, std::byte* data,
                               std::uint32_t& size) {
  if (key == 0) return ERROR_INVALID_HANDLE;
  DWORD valueType = REG_NONE;
  // Goes in as the buffer's capacity in bytes and comes back as the value's size, also with
  // ERROR_MORE_DATA when the buffer is too small.
  DWORD bytes = size;
  const LONG status =
      ::RegQueryValueExW(AsKey(key), name.c_str(), nullptr, &valueType, reinterpret_cast<BYTE*>(data), &bytes);
  type = valueType;
  size = bytes;
  return status;
}

long Win32Registry::SetStringValue(RegKey key, const std::wstring& name, const std::wstring& value) {
  if (key == 0) return ERROR_INVALID_HANDLE;
  // Keeps the byte count below within a DWORD: the longest text let through, 2147483646
  // characters, takes 4294967294 bytes.
  if (value.size() >= std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) return ERROR_INVALID_PARAMETER;
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));  // with the NUL
  return ::RegSetValueExW(AsKey(key), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

long Win32Registry::CloseKey(RegKey key) {
  if (key == 0) return ERROR_INVALID_HANDLE;
  return ::RegCloseKey(AsKey(key));
}

std::wstring Win32Registry::NarrowToText(std::string_view bytes) {
  // The platform treats a length of 0 as an error, so empty text returns early.
  if (bytes.empty()) return {};
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    Raise(err::kOutOfMemory);
  }
  const int length = static_cast<int>(bytes.size());
  // Without an output buffer this only counts the characters needed.
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (chars <= 0) RaiseLastError();
  std::wstring text(static_cast<std::size_t>(chars), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), chars) != chars) RaiseLastError();
  return text;
}

}  // namespace kdr::settings::win32
