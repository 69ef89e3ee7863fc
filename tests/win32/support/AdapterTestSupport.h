// What the tests of the Windows adapters share: files written and read
// whole, a fresh temporary folder, a window of the test's own, and names
// beyond the narrow code page.
#pragma once

#include <gtest/gtest.h>

#include "base/win32/WinApi.h"

#include <optional>
#include <string>

#include "base/Text.h"
#include "base/win32/Handle.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::adapters {

inline constexpr wchar_t kJapaneseFolder[] = L"\u30c6\u30f3\u30d7\u30ec\u30fc\u30c8";  // "template"
inline constexpr wchar_t kJapaneseFile[] = L"\u8a2d\u8a08\u56f3.kdr";                  // "drawing"

inline std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  DWORD written = 0;
  {
    const kdr::win32::UniqueKernelHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << Narrow(path);
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  ASSERT_EQ(written, bytes.size());
}

inline std::optional<std::string> ReadBytes(const std::wstring& path) {
  const kdr::win32::UniqueKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

// A fresh folder under the user's temporary folder, removed with all in it.
class TempDir : public winsupport::TempFolder {
 public:
  TempDir() : winsupport::TempFolder(L"kdr-os") {}
};

// Whether the text survives the system's narrow code page.
inline bool FitsCodePage(const std::wstring& text) {
  BOOL lost = FALSE;
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                        &lost);
  return !lost;
}

// A plain window of the test's own.
inline kdr::win32::UniqueWindow TestWindow() {
  return kdr::win32::UniqueWindow(::CreateWindowExW(0, L"STATIC", L"kdr test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
}

}  // namespace kdr::test::adapters
