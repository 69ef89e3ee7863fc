// The check of a template folder before the dialog has the tree fill it.
#pragma once

#include <string>

#include "base/Failure.h"
#include "dialog/FileSystemPort.h"

namespace kdr::dialog {

// The path without surrounding spaces and one trailing backslash when a
// folder exists there, else "". After a failure of the test: the argument
// unchanged (reported).
std::wstring ValidatePath(FailureSink& sink, FileSystem& files, const std::wstring& folderPath);

}  // namespace kdr::dialog
