// Shortcut resolution for the template tree.
#pragma once

#include <string>

#include "browser/ShellPort.h"
#include "base/Failure.h"

namespace kdr::browser {

// The target stored in the shortcut file at linkPath, or "" (failures reported).
std::wstring ResolveLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath);

}  // namespace kdr::browser
