// Reads of the host's machine-wide settings and lookups of numbered strings.
#include "settings/MRegistry.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/Text.h"

namespace kdr::settings {
namespace {

constexpr std::uint32_t kStringBufferChars = 500;

bool IsStringType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

// The key of a builder: the application's own, or the default application's
// when the host gives no key name. The name goes in unchanged.
std::wstring ApplicationKey(const std::wstring& applicationKeyName, std::wstring_view suffix) {
  const std::wstring_view name =
      applicationKeyName.empty() ? kDefaultApplicationKeyName : std::wstring_view(applicationKeyName);
  std::wstring key(kApplicationsKey);
  key += name;
  key += suffix;
  return key;
}

}  // namespace

std::wstring MRegistry::GetRegistryValueString(RegRoot root, const std::wstring& subkey,
                                               const std::wstring& valueName) {
  std::wstring result;
  Guarded(m_Sink, L"MRegistry::GetRegistryValueString()", [&] { result = ReadValueString(root, subkey, valueName); });
  return result;
}

std::wstring MRegistry::ReadValueString(RegRoot root, const std::wstring& subkey, const std::wstring& valueName,
                                        std::optional<std::size_t> maxChars) {
  UniqueRegKey key(0, &m_Registry);
  const long opened = m_Registry.OpenKey(root, subkey, kKeyReadNoNotify, *key.put());
  if (maxChars && (opened != kErrorSuccess || !key)) return {};

  std::uint32_t type = kRegNone;
  std::uint32_t size = 0;
  if (maxChars) {
    size = static_cast<std::uint32_t>(*maxChars * sizeof(char16_t));
  } else {
    // A failed open left no key: this query then fails and reads as a
    // missing value.
    const long sized = m_Registry.QueryValue(key.get(), valueName, type, nullptr, size);
    if ((sized != kErrorSuccess && sized != kErrorMoreData) || size == 0) return {};
  }

  // The buffer holds all that the platform is told it may write.
  std::vector<std::byte> data(size);
  std::uint32_t written = size;
  // A value that changed between the two queries, or one longer than the
  // bound, gives nothing rather than a buffer that was never filled.
  if (m_Registry.QueryValue(key.get(), valueName, type, data.data(), written) != kErrorSuccess) return {};
  written = std::min(written, size);

  // The data less its last character: a string's terminating NUL.
  if (maxChars || IsStringType(type)) {
    const std::size_t units = written / 2;
    return FromUtf16Le(data.data(), units == 0 ? 0 : units - 1);
  }
  if (written == 0) return {};
  return m_Registry.NarrowToText(std::string_view(reinterpret_cast<const char*>(data.data()), written - 1));
}

bool MRegistry::SetRegistryValueString(RegRoot root, const std::wstring& subkey, const std::wstring& valueName,
                                       const std::wstring& value) {
  UniqueRegKey key(0, &m_Registry);
  if (m_Registry.CreateKey(root, subkey, kKeyAllAccess, *key.put()) != kErrorSuccess || !key) return false;
  return m_Registry.SetStringValue(key.get(), valueName, value) == kErrorSuccess;
}

std::wstring MRegistry::GetTemplatePathFromRegistry(const std::wstring& applicationKeyName) {
  std::wstring result;
  Guarded(m_Sink, L"MRegistry::GetTemplatePathFromRegistry", [&] {
    result = GetRegistryValueString(RegRoot::LocalMachine, ApplicationKey(applicationKeyName, L"\\TemplatePath"), L"");
  });
  return result;
}

std::wstring MRegistry::GetHelpFileNameFromRegistry(const std::wstring& applicationKeyName) {
  std::wstring result;
  Guarded(m_Sink, L"MRegistry::GetHelpFileNameFromRegistry()", [&] {
    auto helpFile =
        GetRegistryValueString(RegRoot::LocalMachine, ApplicationKey(applicationKeyName, L"\\Help\\HelpFile"), L"");
    // No value is no help file (not one named ".chm"). Any "." counts, even
    // one in a folder name.
    if (!helpFile.empty() && helpFile.find(L'.') == std::wstring::npos) helpFile += L".chm";
    result = std::move(helpFile);
  });
  return result;
}

std::wstring MRegistry::GetAppExtensionFromRegistry(const std::wstring& applicationKeyName) {
  std::wstring result;
  Guarded(m_Sink, L"MRegistry::GetAppExtensionFromRegistry", [&] {
    result = GetRegistryValueString(RegRoot::LocalMachine, ApplicationKey(applicationKeyName, L"\\Setup"),
                                    L"ApplicationExtension");
  });
  return result;
}

std::wstring MRegistry::GetResourceString(ModuleHandle module, std::int32_t id) {
  std::wstring result;
  Guarded(m_Sink, L"MRegistry::GetResourceString()", [&] {
    std::array<wchar_t, kStringBufferChars> buffer{};
    const int count =
        m_Strings.LoadString(module, static_cast<std::uint32_t>(id), buffer.data(), static_cast<int>(buffer.size()));
    if (count <= 0) return;
    // Never trust a count beyond what the buffer can hold before its NUL.
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(count), buffer.size() - 1);
    result.assign(buffer.data(), length);
  });
  return result;
}

}  // namespace kdr::settings
