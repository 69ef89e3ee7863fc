// The last template used, per user and host application.
#include "settings/LastTemplate.h"

#include <string_view>

namespace kdr::settings {
namespace {

constexpr std::wstring_view kLastTemplateSuffix = L"\\LastTemplateUsed";

}  // namespace

std::wstring LastTemplateKey(const std::wstring& applicationKeyName) {
  std::wstring key(kApplicationsKey);
  key += applicationKeyName;
  key += kLastTemplateSuffix;
  return key;
}

std::wstring ReadLastTemplate(MRegistry& registry, const std::wstring& applicationKeyName) {
  return registry.ReadValueString(RegRoot::CurrentUser, LastTemplateKey(applicationKeyName), L"", kLastTemplateChars);
}

void WriteLastTemplate(MRegistry& registry, const std::wstring& applicationKeyName, const std::wstring& path) {
  // Nothing stored is no failure of the command: the next activation just
  // selects no template.
  static_cast<void>(
      registry.SetRegistryValueString(RegRoot::CurrentUser, LastTemplateKey(applicationKeyName), L"", path));
}

}  // namespace kdr::settings
