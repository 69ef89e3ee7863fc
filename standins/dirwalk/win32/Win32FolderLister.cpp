// Listing one folder on Windows for the directory walker.
#include "standins/dirwalk/win32/Win32FolderLister.h"

#include "base/Failure.h"
#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "base/win32/ShellLinkFile.h"

#include <shlobj.h>

namespace kdr::standins::win32 {
namespace {

using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return EndsWithSeparator(folder) ? folder + name : folder + L"\\" + name;
}

// The folder's identity, or none when the path is no folder that can be opened.
std::optional<FolderIdentity> IdentityOf(const std::wstring& folder) {
  const kdr::win32::UniqueFile handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path a shortcut file holds, or "" when it is none or holds none.
std::wstring LinkTarget(const std::wstring& file) {
  kdr::win32::CheckShellLinkFile(file);  // before the platform's parser sees it
  ComPtr<IShellLinkW> link;
  ThrowIfFailed(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(link.GetAddressOf())));
  ComPtr<IPersistFile> persist;
  ThrowIfFailed(link.As(&persist));
  ThrowIfFailed(persist->Load(file.c_str(), STGM_READ));
  std::wstring target(MAX_PATH, L'\0');
  if (link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0) != S_OK) return {};
  target.resize(std::char_traits<wchar_t>::length(target.c_str()));
  return target;
}

bool IsShortcutName(const std::wstring& name) { return UpperCase(RightChars(name, 4)) == L".LNK"; }

}  // namespace

std::optional<FolderListing> Win32FolderLister::List(const std::wstring& folder) noexcept {
  std::optional<FolderListing> listing;
  IgnoringFailure([&] {
    if (folder.empty()) return;
    const auto identity = IdentityOf(folder);
    if (!identity) return;
    FolderListing found{*identity, {}};
    WIN32_FIND_DATAW data{};
    const kdr::win32::UniqueFind find(::FindFirstFileExW(Join(folder, L"*").c_str(), FindExInfoBasic, &data,
                                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) listing = std::move(found);  // an empty folder
      return;
    }
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      FolderEntry entry{name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, false};
      if (!entry.isFolder && IsShortcutName(name)) {
        // A shortcut that cannot be read is an ordinary file.
        IgnoringFailure([&] { entry.isFolderShortcut = IsFolder(LinkTarget(Join(folder, name))); });
      }
      found.entries.push_back(std::move(entry));
    } while (::FindNextFileW(find.get(), &data));
    listing = std::move(found);
  });
  return listing;
}

}  // namespace kdr::standins::win32
