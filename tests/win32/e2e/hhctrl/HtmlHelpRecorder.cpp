// A stand-in for hhctrl.ocx in the end-to-end tests (and, under names of its
// own, with both functions or the narrow one only, for the desktop adapter's
// tests): HtmlHelpW (and HtmlHelpA) append one line of their arguments to the
// file that the environment variable KDR_HTMLHELP_LOG names, and open no
// window. Without the variable they do nothing. Each line, UTF-8 (the narrow
// form's file as its bytes), tab-separated, CR LF:
//   W|A <owner window, decimal> <file> <command, decimal> <data, decimal>
#include "base/win32/Handle.h"

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kLogVariable[] = L"KDR_HTMLHELP_LOG";

std::wstring LogFile() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = ::GetEnvironmentVariableW(kLogVariable, path, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? std::wstring(path, n) : std::wstring();
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void Record(char form, HWND owner, const std::string& file, UINT command, DWORD_PTR data) {
  const std::wstring log = LogFile();
  if (log.empty()) return;
  char numbers[96] = {};
  std::snprintf(numbers, sizeof numbers, "%llu\t", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(owner)));
  std::string line = std::string(1, form) + "\t" + numbers + file;
  std::snprintf(numbers, sizeof numbers, "\t%u\t%llu\r\n", command, static_cast<unsigned long long>(data));
  line += numbers;
  const kdr::win32::UniqueKernelHandle handle(::CreateFileW(log.c_str(), FILE_APPEND_DATA,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return;
  DWORD written = 0;
  ::WriteFile(handle.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

extern "C" {

HWND WINAPI HtmlHelpW(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data) {
  Record('W', owner, file != nullptr ? Utf8(file) : std::string(), command, data);
  return nullptr;
}

HWND WINAPI HtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data) {
  Record('A', owner, file != nullptr ? std::string(file) : std::string(), command, data);
  return nullptr;
}

}  // extern "C"
