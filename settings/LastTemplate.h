// The last template used, per user and host application: the default value,
// REG_SZ, of "Software\Vorlane\Applications\" + the application's key name +
// "\LastTemplateUsed" under HKEY_CURRENT_USER, through the one read and the
// one write of MRegistry.
#pragma once

#include <cstddef>
#include <string>

#include "settings/MRegistry.h"

namespace kdr::settings {

// The read buffer of the last template: 255 characters with the NUL.
inline constexpr std::size_t kLastTemplateChars = 255;

// The key of that application's last template; the name goes in unchanged,
// an empty one included.
std::wstring LastTemplateKey(const std::wstring& applicationKeyName);

// The stored path, or "" when nothing usable is stored (no key, no value, a
// path of kLastTemplateChars characters or more). A read never creates the
// key. Failures pass to the caller.
std::wstring ReadLastTemplate(MRegistry& registry, const std::wstring& applicationKeyName);

// Stores path whole; a key that cannot be created or a failed write stores
// nothing and is not passed on. Failures of the port pass to the caller.
void WriteLastTemplate(MRegistry& registry, const std::wstring& applicationKeyName, const std::wstring& path);

}  // namespace kdr::settings
