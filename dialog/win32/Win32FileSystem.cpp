// The dialog's file-system port on Windows: the folder test and the safe file copy.
#include "dialog/win32/Win32FileSystem.h"

#include <cwchar>
#include <utility>

#include "base/Failure.h"
#include "base/ScopeGuard.h"
#include "base/win32/Com.h"
#include "base/win32/Dispatch.h"
#include "base/win32/Handle.h"
#include "base/win32/OsError.h"

namespace kdr::dialog::win32 {
namespace {

using kdr::win32::Bstr;
using kdr::win32::ComPtr;
using kdr::win32::OsOperation;
using kdr::win32::RaiseOsError;
using kdr::win32::UniqueKernelHandle;
using kdr::win32::Variant;

[[noreturn]] void FileNotFound() { Raise(err::kFileNotFound); }
[[noreturn]] void PermissionDenied() { Raise(err::kPermissionDenied); }
[[noreturn]] void AccessError() { Raise(err::kPathFileAccessError); }

[[noreturn]] void RaiseLastError() { RaiseOsError(::GetLastError(), OsOperation::kCopy); }

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) RaiseLastError();
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the NUL when the buffer was too small
  }
}

// The file's volume and index, when it can be opened for its attributes.
bool IdentityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  const UniqueKernelHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file && ::GetFileInformationByHandle(file.get(), &info) != 0;
}

bool SameFile(const CopySteps& steps, const std::wstring& fullSource, const std::wstring& fullTarget) {
  if (::CompareStringOrdinal(fullSource.c_str(), static_cast<int>(fullSource.size()), fullTarget.c_str(),
                             static_cast<int>(fullTarget.size()), TRUE) == CSTR_EQUAL) {
    return true;
  }
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  if (!steps.identityOf(fullSource, a) || !steps.identityOf(fullTarget, b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A name in folder (which ends in a backslash) that no file has yet is
// likely; the copy, told to fail on an existing file, makes sure.
std::wstring TemporaryName(const CopySteps& steps, const std::wstring& folder) {
  wchar_t name[24];
  std::swprintf(name, sizeof name / sizeof name[0], L"~kdr%08lX.tmp", static_cast<unsigned long>(steps.uniqueNumber()));
  return folder + name;
}

CopySteps WithPlatformSteps(CopySteps steps) {
  if (!steps.copyToNew) {
    steps.copyToNew = [](const std::wstring& from, const std::wstring& to) {
      return ::CopyFileW(from.c_str(), to.c_str(), TRUE) != 0;
    };
  }
  if (!steps.uniqueNumber) {
    steps.uniqueNumber = [] {
      GUID unique{};
      if (FAILED(::CoCreateGuid(&unique))) unique.Data1 = ::GetTickCount() ^ ::GetCurrentProcessId();
      return static_cast<std::uint32_t>(unique.Data1);
    };
  }
  if (!steps.identityOf) steps.identityOf = IdentityOf;
  return steps;
}

}  // namespace

Win32FileSystem::Win32FileSystem() : m_Steps(WithPlatformSteps({})) {}

Win32FileSystem::Win32FileSystem(const CLSID& folderTester)
    : m_FolderTester(folderTester), m_Steps(WithPlatformSteps({})) {}

Win32FileSystem::Win32FileSystem(CopySteps steps) : m_Steps(WithPlatformSteps(std::move(steps))) {}

bool Win32FileSystem::FolderExists(const std::wstring& path) {
  ComPtr<IDispatch> files;
  const HRESULT created =
      ::CoCreateInstance(m_FolderTester, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, files.put_void());
  // No test by other means: a broken installation is reported, so that an
  // administrator learns of it.
  if (FAILED(created) || !files) Raise(err::kCannotCreateObject);

  const DISPID folderExists = kdr::win32::IdOfName(files.Get(), L"FolderExists");
  Bstr name(path);
  VARIANT argument;
  ::VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = name.get();  // still owned by name
  Variant result;
  kdr::win32::CallMethod(files.Get(), folderExists, {argument}, result.get());
  return kdr::win32::AsBool(*result);
}

void Win32FileSystem::CopyFile(const std::wstring& source, const std::wstring& target) {
  const DWORD attributes = ::GetFileAttributesW(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) RaiseOsError(::GetLastError(), OsOperation::kSourceLookup);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) FileNotFound();

  const std::wstring fullSource = FullPath(source);
  const std::wstring fullTarget = FullPath(target);
  // Copying a file onto itself would destroy it on some file systems; the
  // run-time refuses it as a sharing violation.
  if (SameFile(m_Steps, fullSource, fullTarget)) PermissionDenied();
  // A read-only target stays as it is, as with a copy straight onto it; the
  // move below would replace it on some systems.
  const DWORD targetAttributes = ::GetFileAttributesW(fullTarget.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    PermissionDenied();
  }

  const auto slash = fullTarget.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 == fullTarget.size()) AccessError();
  const std::wstring folder = fullTarget.substr(0, slash + 1);

  // A copy that is not yet the target: removed unless it was moved into place.
  std::wstring temporary;
  const ScopeGuard removeTemporary([&temporary] {
    if (temporary.empty()) return;
    // A copy of a read-only source is read-only too, and would stay behind.
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(temporary.c_str());
  });
  for (int attempt = 0;; ++attempt) {
    const std::wstring name = TemporaryName(m_Steps, folder);
    if (m_Steps.copyToNew(fullSource, name)) {
      temporary = name;
      break;
    }
    const DWORD error = ::GetLastError();
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 8) continue;  // not ours
    // A copy that failed part way may have left its file.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) temporary = name;
    RaiseOsError(error, OsOperation::kCopy);
  }
  if (!::MoveFileExW(temporary.c_str(), fullTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RaiseLastError();
  }
  temporary.clear();  // it is the target now
}

}  // namespace kdr::dialog::win32
