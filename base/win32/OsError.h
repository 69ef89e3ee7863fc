// Windows errors as the failures the component reports, translated in one
// place: one table from an error to the run-time's number (its text is the
// catalogue's), with a column for each kind of operation, as the same error
// means another thing to a shortcut read than to a copy.
#pragma once

#include <cstdint>

#include "base/Failure.h"
#include "base/win32/WinApi.h"

namespace kdr::win32 {

// What the system was asked when it refused.
enum class OsOperation {
  kShortcutRead,  // opening or reading a shortcut file
  kSourceLookup,  // looking for the file to copy
  kCopy,          // copying a file into place, and making its paths full
  kLibraryLoad,   // loading a library the component calls into
};

// The failure for error in operation: the run-time's number with the
// catalogue's text, or SystemFailure(error) where the operation has no
// number for it.
FailureDetails OsFailure(DWORD error, OsOperation operation);
[[noreturn]] void RaiseOsError(DWORD error, OsOperation operation);

// The system's own code for error (E_FAIL for none) with the system's
// message, from empty exception information: never a stale error object of
// the thread.
FailureDetails SystemFailure(DWORD error);
[[noreturn]] void RaiseSystemError(DWORD error);

}  // namespace kdr::win32
