// Reading a shortcut file once, checking it, and parsing what was checked.
#include "base/win32/ShellLinkFile.h"

#include "base/Failure.h"
#include "base/ShellLinkCheck.h"
#include "base/win32/OsError.h"

#include <shlwapi.h>

namespace kdr::win32 {
namespace {

// Takes a shortcut from path to target in separate steps: open, read with the strict check, then
// parse from memory. A failed open is recorded in the returned struct, and the read raises it, so
// a caller can test Missing() in between. The parser needs its class object from construction
// before it can load bytes into a link.
[[noreturn]] void CannotRead(DWORD error) { RaiseOsError(error, OsOperation::kShortcutRead); }

}  // namespace

OpenedShellLink OpenShellLinkFile(const std::wstring& path) {
  OpenedShellLink opened;
  // The length leaves out the terminating null: 259 characters pass, 260 are refused before the
  // disk is touched.
  if (path.size() >= MAX_PATH) {
    opened.error = ERROR_FILENAME_EXCED_RANGE;
    return opened;
  }
  opened.file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!opened.file) opened.error = ::GetLastError();
  return opened;
}

std::vector<std::uint8_t> ReadShellLinkFile(const OpenedShellLink& opened) {
  if (!opened.file) CannotRead(opened.error);
  const HANDLE file = opened.file.get();
  // Pipes and consoles can open too, but have no file size to check.
  if (::GetFileType(file) != FILE_TYPE_DISK) Raise(err::kPathFileAccessError);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) CannotRead(::GetLastError());
  if (size.QuadPart < 0) Raise(err::kInvalidFileFormat);
  return ReadShellLink(static_cast<std::uint64_t>(size.QuadPart), [file](std::uint8_t* into, std::size_t room) {
    DWORD n = 0;
    // At the end of the file ReadFile succeeds with n at 0, so the callback returns 0 rather than
    // raising.
    if (!::ReadFile(file, into, static_cast<DWORD>(room), &n, nullptr)) CannotRead(::GetLastError());
    return static_cast<std::size_t>(n);
  });
}

std::vector<std::uint8_t> ReadShellLinkFile(const std::wstring& path) {
  return ReadShellLinkFile(OpenShellLinkFile(path));
}

ShellLinkParser::ShellLinkParser() {
  const HRESULT hr =
      ::CoGetClassObject(CLSID_ShellLink, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, m_Factory.put_void());
  if (FAILED(hr) || !m_Factory) Raise(err::kCannotCreateObject);
}

ComPtr<IShellLinkW> ShellLinkParser::Load(std::span<const std::uint8_t> checked) {
  // Bounds the size before it is narrowed to UINT below.
  if (checked.size() > kMaxShellLinkBytes) Raise(err::kInvalidFileFormat);
  // The stream over the bytes goes once the link object has read them.
  ComPtr<IStream> stream;
  stream.Attach(::SHCreateMemStream(checked.data(), static_cast<UINT>(checked.size())));
  if (!stream) Raise(err::kOutOfMemory);
  ComPtr<IShellLinkW> link;
  ThrowIfFailed(m_Factory->CreateInstance(nullptr, IID_IShellLinkW, link.put_void()));
  ComPtr<IPersistStream> persist;
  ThrowIfFailed(link.As(&persist));
  ThrowIfFailed(persist->Load(stream.Get()));
  return link;
}

std::wstring ShellLinkParser::PathOf(IShellLinkW& link) {
  // Room for a path longer than the platform's, to tell one from a path cut
  // to fit.
  std::wstring target(2 * MAX_PATH, L'\0');
  const HRESULT hr = link.GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0);
  ThrowIfFailed(hr);
  // S_FALSE counts as success, so ThrowIfFailed lets it through.
  if (hr != S_OK) return {};  // no path held
  target.resize(std::char_traits<wchar_t>::length(target.c_str()));
  // A 300-character path fits the 520-character buffer and is dropped here; cut to 259, it would
  // pass as real.
  if (target.size() >= MAX_PATH) return {};
  return target;
}

}  // namespace kdr::win32
