// The desktop port on Windows: SetWindowPos, HtmlHelpW (or HtmlHelpA) of
// hhctrl.ocx, and SetCursor.
#include "dialog/win32/Win32Desktop.h"

#include <utility>

#include "base/Failure.h"
#include "base/win32/Handle.h"

namespace kdr::dialog::win32 {
namespace {

using WideHelp = HWND(WINAPI*)(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data);
using NarrowHelp = HWND(WINAPI*)(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);

// The library stays loaded: pinned for the process when the loader allows
// it, else by keeping the reference the caller holds.
void KeepLoaded(kdr::win32::UniqueLibrary& library, const std::wstring& name) {
  HMODULE pinned = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name.c_str(), &pinned)) (void)library.release();
}

// A library that is not there is the run-time's missing file; one that is
// there but does not load, its DLL that failed to load.
[[noreturn]] void CannotLoad(DWORD error) {
  switch (error) {
    case ERROR_MOD_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      Raise(err::kFileNotFound);
    default:
      Raise(err::kDllLoadError);
  }
}

template <class Function>
Function Entry(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// The help function copies the file into a buffer of MAX_PATH units (with
// its NUL): a longer one is never handed to it.
void RequireFits(std::size_t units) {
  if (units >= MAX_PATH) Raise(err::kBadFileName);
}

// The file in the system's code page, every character of it; 64 when the
// page lacks one.
std::string InCodePage(const std::wstring& file) {
  if (file.empty()) return {};
  const int length = static_cast<int>(file.size());
  const bool utf8 = ::GetACP() == CP_UTF8;  // which takes neither the flag nor the test below
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  BOOL* const lostAt = utf8 ? nullptr : &lost;
  const int bytes = ::WideCharToMultiByte(CP_ACP, flags, file.data(), length, nullptr, 0, nullptr, lostAt);
  if (bytes <= 0 || lost) Raise(err::kBadFileName);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (::WideCharToMultiByte(CP_ACP, flags, file.data(), length, narrow.data(), bytes, nullptr, lostAt) != bytes ||
      lost) {
    Raise(err::kBadFileName);
  }
  return narrow;
}

}  // namespace

Win32Desktop::Win32Desktop(std::wstring helpLibrary) : m_HelpLibrary(std::move(helpLibrary)) {}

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
  if (!library) CannotLoad(::GetLastError());
  const auto wide = Entry<WideHelp>(library.get(), "HtmlHelpW");
  const auto narrow = wide == nullptr ? Entry<NarrowHelp>(library.get(), "HtmlHelpA") : nullptr;
  if (wide == nullptr && narrow == nullptr) Raise(err::kEntryPointNotFound);
  std::string narrowFile;
  if (wide != nullptr) {
    RequireFits(file.size());
  } else {
    narrowFile = InCodePage(file);
    RequireFits(narrowFile.size());
  }
  // Freeing the library under an open help window would leave the window
  // without its code; even a call that opened none may have left classes or
  // hooks of the library behind. Applications that link HTML Help never
  // unload it either.
  KeepLoaded(library, m_HelpLibrary);
  const auto window = reinterpret_cast<HWND>(owner);
  if (wide != nullptr) {
    wide(window, file.c_str(), command, data);
  } else {
    narrow(window, narrowFile.c_str(), command, data);
  }
}

std::uintptr_t Win32Desktop::ShowWaitCursor() {
  return reinterpret_cast<std::uintptr_t>(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)));
}

void Win32Desktop::RestoreCursor(std::uintptr_t previous) { ::SetCursor(reinterpret_cast<HCURSOR>(previous)); }

}  // namespace kdr::dialog::win32
