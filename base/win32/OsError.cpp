// The one translation of Windows errors into the run-time's failure numbers.
#include "base/win32/OsError.h"

#include "base/win32/Com.h"

namespace kdr::win32 {
namespace {

constexpr std::int32_t kSys = 0;  // no number: the system's own code stands
constexpr std::int32_t k53 = err::kFileNotFound;
constexpr std::int32_t k64 = err::kBadFileName;
constexpr std::int32_t k70 = err::kPermissionDenied;
constexpr std::int32_t k75 = err::kPathFileAccessError;
constexpr std::int32_t k48 = err::kDllLoadError;

constexpr std::size_t kOperations = static_cast<std::size_t>(OsOperation::kLibraryLoad) + 1;

struct Row {
  DWORD error;
  // By OsOperation: shortcut read, source lookup, copy, library load.
  std::int32_t number[kOperations];
};

// Where the columns differ: a name that cannot be, or a place that is not
// there, is no source file to find (53) but a target a copy cannot reach
// (75); a shortcut's path too long is a bad file name (64), as the reader
// refuses one itself before the system sees it; a library that is there
// but does not load is the DLL that failed to load (48).
constexpr Row kTable[] = {
    {ERROR_FILE_NOT_FOUND, {k53, k53, k53, k53}},
    {ERROR_PATH_NOT_FOUND, {k53, k53, k75, k53}},
    {ERROR_MOD_NOT_FOUND, {k75, kSys, kSys, k53}},
    {ERROR_ACCESS_DENIED, {k70, k70, k70, k48}},
    {ERROR_SHARING_VIOLATION, {k70, k70, k70, k48}},
    {ERROR_LOCK_VIOLATION, {k70, k70, k70, k48}},
    {ERROR_WRITE_PROTECT, {k75, k70, k70, k48}},
    {ERROR_FILE_EXISTS, {k75, k75, k75, k48}},
    {ERROR_ALREADY_EXISTS, {k75, k75, k75, k48}},
    {ERROR_DIRECTORY, {k75, k75, k75, k48}},
    {ERROR_INVALID_NAME, {k75, k53, k75, k48}},
    {ERROR_BAD_PATHNAME, {k75, k53, k75, k48}},
    {ERROR_FILENAME_EXCED_RANGE, {k64, k53, k75, k48}},
    {ERROR_INVALID_DRIVE, {k75, k53, k75, k48}},
    {ERROR_NOT_READY, {k75, k53, k75, k48}},
    {ERROR_BAD_NETPATH, {k75, k53, k75, k48}},
    {ERROR_BAD_NET_NAME, {k75, k53, k75, k48}},
};

// Every other error.
constexpr std::int32_t kOtherwise[kOperations] = {k75, kSys, kSys, k48};

std::int32_t NumberFor(DWORD error, OsOperation operation) {
  const auto column = static_cast<std::size_t>(operation);
  for (const Row& row : kTable) {
    if (row.error == error) return row.number[column];
  }
  return kOtherwise[column];
}

}  // namespace

FailureDetails OsFailure(DWORD error, OsOperation operation) {
  const std::int32_t number = NumberFor(error, operation);
  if (number == kSys) return SystemFailure(error);
  return CatalogueFailure(number);
}

void RaiseOsError(DWORD error, OsOperation operation) { throw Failure(OsFailure(error, operation)); }

FailureDetails SystemFailure(DWORD error) {
  const EXCEPINFO none{};
  return FailureFromHresult(error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL, &none);
}

void RaiseSystemError(DWORD error) { throw Failure(SystemFailure(error)); }

}  // namespace kdr::win32
