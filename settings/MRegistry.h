// Reads of the host's machine-wide settings, and string lookups in the
// language resource library. Stateless: every call reads afresh.
#pragma once

#include <cstdint>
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
      : sink_(sink), registry_(registry), strings_(strings) {}

  // The value's text, or "" when the key or value is missing or unreadable.
  // An empty value name selects the key's default value.
  std::wstring GetRegistryValueString(RegRoot root, const std::wstring& subkey, const std::wstring& valueName);

  std::wstring GetTemplatePathFromRegistry(const std::wstring& applicationKeyName);
  std::wstring GetHelpFileNameFromRegistry(const std::wstring& applicationKeyName);
  std::wstring GetAppExtensionFromRegistry(const std::wstring& applicationKeyName);

  // The string with that id, at most 499 characters, or "".
  std::wstring GetResourceString(ModuleHandle module, std::int32_t id);

 private:
  FailureSink& sink_;
  Registry& registry_;
  StringResources& strings_;
};

}  // namespace kdr::settings
