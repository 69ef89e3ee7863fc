// Folder check and shortcut resolution for the template tree.
#pragma once

#include <string>

#include "browser/FileSystemPort.h"
#include "browser/ShellPort.h"
#include "base/Failure.h"

namespace kdr::browser {

// The path without surrounding spaces and one trailing backslash when a
// folder exists there, else "". After a failure of the test: the argument
// unchanged (reported).
std::wstring ValidatePath(FailureSink& sink, FileSystem& files, const std::wstring& folderPath);

// The target stored in the shortcut file at linkPath, or "" (failures reported).
std::wstring ResolveLink(FailureSink& sink, ShellFactory& shells, const std::wstring& linkPath);

}  // namespace kdr::browser
