// The desktop port on Windows: SetWindowPos, HtmlHelpW (or HtmlHelpA) of
// hhctrl.ocx, and SetCursor.
#include "dialog/win32/Win32Desktop.h"

#include <utility>

#include "base/Failure.h"
#include "base/win32/Handle.h"
#include "base/win32/OsError.h"

namespace kdr::dialog::win32 {
namespace {

using kdr::win32::OsOperation;
using kdr::win32::RaiseOsError;

using WideHelp = HWND(WINAPI*)(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data);
using NarrowHelp = HWND(WINAPI*)(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);

// The library stays loaded: pinned for the process when the loader allows
// it, else by keeping the reference the caller holds.
void KeepLoaded(kdr::win32::UniqueLibrary& library, const std::wstring& name) {
  HMODULE pinned = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name.c_str(), &pinned)) (void)library.release();
}

template <class Function>
Function Entry(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// The help engine copies the file into buffers of MAX_PATH units and adds
// its own texts to it there: Wine's overwrites its memory from 248
// characters on in 32-bit builds (252 in 64-bit), and hangs or crashes. A
// longer file is passed in its short form, and refused only when that is
// still too long.
constexpr std::size_t kMaxHelpFileUnits = 247;

void RequireFits(std::size_t units) {
  if (units > kMaxHelpFileUnits) Raise(err::kBadFileName);
}

bool StartsWith(const std::wstring& text, std::wstring_view start) { return text.rfind(start, 0) == 0; }

// A help file that is no regular file (a device such as COM1, a pipe, a
// folder) would hang or confuse the help engine: 75 before it sees it. A
// missing file is passed on, as the engine says so itself.
void RequireNoDevice(const std::wstring& file) {
  // The device namespace, and its long-path form unless that names a drive
  // or a share.
  if (StartsWith(file, L"\\\\.\\")) Raise(err::kPathFileAccessError);
  if (StartsWith(file, L"\\\\?\\")) {
    const std::wstring rest = file.substr(4);
    const bool drive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
    if (!drive && !StartsWith(rest, L"UNC\\")) Raise(err::kPathFileAccessError);
  }
  // The reserved names (COM1, NUL, CON.chm, ...) name devices in any folder.
  using IsDosDeviceName = ULONG(WINAPI*)(PCWSTR);
  if (const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    const auto isDevice = Entry<IsDosDeviceName>(ntdll, "RtlIsDosDeviceName_U");
    if (isDevice != nullptr && isDevice(file.c_str()) != 0) Raise(err::kPathFileAccessError);
  }
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    Raise(err::kPathFileAccessError);
  }
}

// The file as the help engine can take it: as it is, or its short form.
std::wstring HelpFileFor(const std::wstring& file) {
  if (file.empty()) return file;
  RequireNoDevice(file);
  if (file.size() <= kMaxHelpFileUnits) return file;
  std::wstring shortForm(MAX_PATH, L'\0');
  const DWORD units = ::GetShortPathNameW(file.c_str(), shortForm.data(), MAX_PATH);
  if (units == 0 || units >= MAX_PATH) Raise(err::kBadFileName);  // none, or none that fits
  shortForm.resize(units);
  RequireFits(shortForm.size());
  return shortForm;
}

// The file in the code page, every character of it; 64 when the page lacks
// one or the conversion fails, never a file cut or emptied.
std::string InCodePage(const std::wstring& file, UINT codePage) {
  if (file.empty()) return {};
  const int length = static_cast<int>(file.size());
  // UTF-8 takes neither the flag nor the test below.
  const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && ::GetACP() == CP_UTF8);
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  BOOL* const lostAt = utf8 ? nullptr : &lost;
  const int bytes = ::WideCharToMultiByte(codePage, flags, file.data(), length, nullptr, 0, nullptr, lostAt);
  if (bytes <= 0 || lost) Raise(err::kBadFileName);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (::WideCharToMultiByte(codePage, flags, file.data(), length, narrow.data(), bytes, nullptr, lostAt) != bytes ||
      lost) {
    Raise(err::kBadFileName);
  }
  return narrow;
}

}  // namespace

Win32Desktop::Win32Desktop(std::wstring helpLibrary, std::uint32_t codePage)
    : m_HelpLibrary(std::move(helpLibrary)), m_CodePage(codePage) {}

void Win32Desktop::SetWindowPos(std::int32_t window, std::uintptr_t insertAfter, int x, int y, int cx, int cy,
                                std::uint32_t flags) {
  // The host hands its window handle as a 32-bit number.
  const auto hwnd = reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
  // A window of another thread is placed by that thread: the request is
  // posted to it, so that a thread that does not pump (or waits on this
  // one) cannot hold the dismissal.
  if (::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId()) flags |= SWP_ASYNCWINDOWPOS;
  ::SetWindowPos(hwnd, reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags);
}

void Win32Desktop::HtmlHelp(std::uintptr_t owner, const std::wstring& file, std::uint32_t command, std::uint32_t data) {
  kdr::win32::UniqueLibrary library(::LoadLibraryW(m_HelpLibrary.c_str()));
  if (!library) RaiseOsError(::GetLastError(), OsOperation::kLibraryLoad);
  const auto wide = Entry<WideHelp>(library.get(), "HtmlHelpW");
  const auto narrow = wide == nullptr ? Entry<NarrowHelp>(library.get(), "HtmlHelpA") : nullptr;
  if (wide == nullptr && narrow == nullptr) Raise(err::kEntryPointNotFound);
  const std::wstring helpFile = HelpFileFor(file);
  std::string narrowFile;
  if (wide == nullptr) {
    narrowFile = InCodePage(helpFile, m_CodePage);
    RequireFits(narrowFile.size());
  }
  // Freeing the library under an open help window would leave the window
  // without its code; even a call that opened none may have left classes or
  // hooks of the library behind. Applications that link HTML Help never
  // unload it either.
  KeepLoaded(library, m_HelpLibrary);
  const auto window = reinterpret_cast<HWND>(owner);
  if (wide != nullptr) {
    wide(window, helpFile.c_str(), command, data);
  } else {
    narrow(window, narrowFile.c_str(), command, data);
  }
}

std::uintptr_t Win32Desktop::ShowWaitCursor() {
  return reinterpret_cast<std::uintptr_t>(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)));
}

void Win32Desktop::RestoreCursor(std::uintptr_t previous) { ::SetCursor(reinterpret_cast<HCURSOR>(previous)); }

}  // namespace kdr::dialog::win32
