// Shortcut resolution for the template tree.
#pragma once

#include <string>

#include "browser/ShellPort.h"
#include "base/Failure.h"

namespace kdr::browser {

// The target stored in the shortcut file at linkPath, or "" (failures reported).
std::wstring ResolveLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath);

// How many shortcuts a template shortcut may lead through to its template.
inline constexpr int kMaxShortcutChain = 8;

// The template a template shortcut leads to: its target, and while that is
// itself a shortcut (its name ends in "LNK", in any case), that one's, up to
// kMaxShortcutChain shortcuts; "" when one of them does not resolve. A chain
// that comes back to a shortcut already met, or runs longer, is reported
// (75) under ResolveLink's location and gives "".
std::wstring ResolveTemplateLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath);

}  // namespace kdr::browser
