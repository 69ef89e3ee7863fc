// The registry as the settings code sees it: the platform's open, create,
// query, set and close, with the platform's result codes, and the owner of
// its keys. Windows adapter: settings/win32/Win32Registry.cpp (the wide
// calls, so text stays whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/NonCopyable.h"
#include "base/UniqueHandle.h"

namespace kdr::settings {

enum class RegRoot : std::uint8_t { CurrentUser, LocalMachine };
using RegKey = std::uintptr_t;  // 0: no key

inline constexpr std::uint32_t kKeyReadNoNotify = 0x20009;  // READ_CONTROL | ENUMERATE_SUB_KEYS | QUERY_VALUE
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorMoreData = 234;

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

class Registry : public NonCopyable {
 public:
  virtual ~Registry() = default;
  virtual long OpenKey(RegRoot root, const std::wstring& subkey, std::uint32_t access, RegKey& key) = 0;
  // Creates missing keys on the way; non-volatile, no class, no security attributes.
  virtual long CreateKey(RegRoot root, const std::wstring& subkey, std::uint32_t access, RegKey& key) = 0;
  // As the platform's wide query: data == nullptr asks for the size only;
  // size is in bytes on both sides; string data is UTF-16LE with its NUL.
  virtual long QueryValue(RegKey key, const std::wstring& name, std::uint32_t& type, std::byte* data,
                          std::uint32_t& size) = 0;
  // REG_SZ, stored whole with its terminating NUL.
  virtual long SetStringValue(RegKey key, const std::wstring& name, const std::wstring& value) = 0;
  virtual long CloseKey(RegKey key) = 0;
  // The bytes of a value that is no string, taken as narrow text in the
  // system's code page.
  virtual std::wstring NarrowToText(std::string_view bytes) = 0;
};

// A key of the port, closed through the port that opened it: the owner
// UniqueRegKey(key, &registry).
struct RegistryKeyTraits {
  using Type = RegKey;
  using Context = Registry*;
  static Type Invalid() { return 0; }
  static void Close(Type key, Registry* registry) { registry->CloseKey(key); }
};

using UniqueRegKey = UniqueHandle<RegistryKeyTraits>;

}  // namespace kdr::settings
