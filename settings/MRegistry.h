// Reads of the host's machine-wide settings, the one read and the one write
// of a registry value that every setting goes through, and string lookups in
// the language resource library. Stateless: every call reads afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Failure.h"
#include "settings/RegistryPort.h"
#include "settings/StringResourcePort.h"

namespace kdr::settings {

inline constexpr std::wstring_view kApplicationsKey = L"Software\\Vorlane\\Applications\\";
inline constexpr std::wstring_view kDefaultApplicationKeyName = L"Tarnwell.Application";

class MRegistry {
 public:
  MRegistry(FailureSink& sink, Registry& registry, StringResources& strings)
      : m_Sink(sink), m_Registry(registry), m_Strings(strings) {}

  // The value's text, or "" when the key or value is missing or unreadable.
  // An empty value name selects the key's default value.
  std::wstring GetRegistryValueString(RegRoot root, const std::wstring& subkey, const std::wstring& valueName);

  // The one read of a value as text: the data less its last character (a
  // string's NUL), "" when the key or value is missing or the query fails.
  // Failures pass to the caller, whose report names the read.
  // Without maxChars the value is read whole: its size is asked first, of a
  // key that did not open too (that query fails, as for a missing value),
  // and data of no string type is narrow text. With maxChars (at least 1,
  // the NUL included) only a key that opened is asked, once, into a buffer
  // of that many characters: a longer value reads as "", and the data is
  // text whatever its type.
  std::wstring ReadValueString(RegRoot root, const std::wstring& subkey, const std::wstring& valueName,
                               std::optional<std::size_t> maxChars = std::nullopt);
  // The one write: creates the key (and the missing ones on the way) with all
  // access and stores value whole as REG_SZ. False when the key cannot be
  // created or the write fails; failures of the port pass to the caller.
  bool SetRegistryValueString(RegRoot root, const std::wstring& subkey, const std::wstring& valueName,
                              const std::wstring& value);

  std::wstring GetTemplatePathFromRegistry(const std::wstring& applicationKeyName);
  std::wstring GetHelpFileNameFromRegistry(const std::wstring& applicationKeyName);
  std::wstring GetAppExtensionFromRegistry(const std::wstring& applicationKeyName);

  // The string with that id, at most 499 characters, or "".
  std::wstring GetResourceString(ModuleHandle module, std::int32_t id);

 private:
  FailureSink& m_Sink;
  Registry& m_Registry;
  StringResources& m_Strings;
};

}  // namespace kdr::settings
