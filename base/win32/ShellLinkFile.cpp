// Reading a shortcut file whole and checking it.
#include "base/win32/ShellLinkFile.h"

#include <cstdint>
#include <vector>

#include "base/Failure.h"
#include "base/ShellLinkCheck.h"
#include "base/win32/Handle.h"

namespace kdr::win32 {
namespace {

[[noreturn]] void CannotRead(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      Raise(err::kFileNotFound);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      Raise(err::kPermissionDenied);
    default:
      Raise(err::kPathFileAccessError);
  }
}

}  // namespace

void CheckShellLinkFile(const std::wstring& path) {
  if (path.size() >= MAX_PATH) Raise(err::kBadFileName);
  // Shared as the shell opens it, so that nothing waits on another reader.
  const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) CannotRead(::GetLastError());
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) Raise(err::kPathFileAccessError);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) CannotRead(::GetLastError());
  if (size.QuadPart > static_cast<LONGLONG>(kMaxShellLinkBytes)) Raise(err::kInvalidFileFormat);

  // One byte more than the size said, to see a file that changes while it
  // is read: what is checked would not be what the parser reads.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr)) {
      CannotRead(::GetLastError());
    }
    if (n == 0) break;
    got += n;
  }
  if (got != bytes.size() - 1) Raise(err::kInvalidFileFormat);
  bytes.pop_back();
  if (CheckShellLink(bytes) != ShellLinkFault::kNone) Raise(err::kInvalidFileFormat);
}

}  // namespace kdr::win32
