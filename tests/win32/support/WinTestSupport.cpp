// Helpers the Windows tests share: places, files, registry keys and classes.
#include "tests/win32/support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "base/Text.h"
#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "dialog/TreePictures.h"

#include <shlobj.h>

namespace kdr::test::winsupport {

using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;
using kdr::win32::UniqueFile;

// ---- Places -------------------------------------------------------------------------

namespace {

std::wstring FullPath(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  std::wstring full(MAX_PATH, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

}  // namespace

std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring BuildFolder() {
  if (const char* given = std::getenv("KDR_COMPONENT_DLL"); given != nullptr && *given != '\0') {
    std::wstring path = FromUtf8(given);
    if (path.front() == L'/') path = L"Z:" + path;  // a Unix path lies on drive Z: under Wine
    return FullPath(path.substr(0, path.find_last_of(L"\\/")));
  }
  return FullPath(ExecutableFolder() + L"\\..\\..");
}

// ---- Files and folders --------------------------------------------------------------

void RemoveTree(const std::wstring& path) {
  // Read-only files made by a test would stop the removal.
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (::DeleteFileW(path.c_str())) return;
  for (const std::wstring& name : NamesIn(path)) RemoveTree(path + L"\\" + name);
  ::RemoveDirectoryW(path.c_str());
}

std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW found{};
  const kdr::win32::UniqueFind search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) return out;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") out.push_back(name);
  } while (::FindNextFileW(search.get(), &found));
  std::sort(out.begin(), out.end());
  return out;
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TempFolder::TempFolder(const std::wstring& prefix) {
  wchar_t base[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, base);
  GUID unique{};
  ::CoCreateGuid(&unique);
  wchar_t suffix[16] = {};
  std::swprintf(suffix, 16, L"-%08lX", static_cast<unsigned long>(unique.Data1));
  m_Path = std::wstring(base) + prefix + suffix;
  ::CreateDirectoryW(m_Path.c_str(), nullptr);
}

TempFolder::~TempFolder() { RemoveTree(m_Path); }

std::wstring TempFolder::Folder(const std::wstring& relative) const {
  const std::wstring p = *this / relative;
  ::SHCreateDirectoryExW(nullptr, p.c_str(), nullptr);
  return p;
}

std::wstring TempFolder::File(const std::wstring& relative, const std::string& content) const {
  const std::wstring p = *this / relative;
  ::SHCreateDirectoryExW(nullptr, p.substr(0, p.find_last_of(L'\\')).c_str(), nullptr);
  DWORD written = 0;
  {
    const UniqueFile file(
        ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(file.get(), INVALID_HANDLE_VALUE) << ToUtf8(p);
    if (file.get() == INVALID_HANDLE_VALUE) return p;
    ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  }
  EXPECT_EQ(written, content.size()) << ToUtf8(p);
  return p;
}

std::vector<std::wstring> TempFolder::Names(const std::wstring& relative) const {
  return NamesIn(relative.empty() ? m_Path : *this / relative);
}

void MakeShortcut(const std::wstring& file, const std::wstring& target) {
  ComPtr<IShellLinkW> link;
  ThrowIfFailed(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(link.GetAddressOf())));
  ThrowIfFailed(link->SetPath(target.c_str()));
  ComPtr<IPersistFile> persist;
  ThrowIfFailed(link.As(&persist));
  ThrowIfFailed(persist->Save(file.c_str(), TRUE));
}

std::string ReadBytes(const std::wstring& path) {
  const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string content;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &n, nullptr) && n > 0) content.append(buffer, n);
  return content;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// ---- Registry and classes -----------------------------------------------------------

Key OpenKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  return Key(key);
}

std::vector<std::vector<std::uint32_t>> DrawnPictures(HIMAGELIST images, std::uint32_t background) {
  std::vector<std::vector<std::uint32_t>> pictures;
  int cx = 0, cy = 0;
  if (!::ImageList_GetIconSize(images, &cx, &cy)) return pictures;
  for (int index = 0; index < ::ImageList_GetImageCount(images); ++index) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const win32::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    const win32::UniqueBitmap target(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!target || !bits) break;
    const auto selected = win32::SelectInto(dc.get(), target.get());
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    std::fill(pixels, pixels + count, background);
    ::ImageList_Draw(images, index, dc.get(), 0, 0, ILD_NORMAL);
    ::GdiFlush();
    std::vector<std::uint32_t> picture;
    for (std::size_t i = 0; i < count; ++i) picture.push_back(pixels[i] & 0xFFFFFF);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::vector<std::uint32_t> AsDrawn(const std::vector<std::uint8_t>& indexes, std::uint32_t background) {
  std::vector<std::uint32_t> drawn;
  for (const std::uint8_t index : indexes) {
    switch (index) {
      case dialog::kPaletteBlack:
        drawn.push_back(0x000000);
        break;
      case dialog::kPaletteDarkGrey:
        drawn.push_back(0x808080);
        break;
      case dialog::kPaletteLightGrey:
        drawn.push_back(0xC0C0C0);
        break;
      case dialog::kPaletteYellow:
        drawn.push_back(0xFFFF00);
        break;
      case dialog::kPaletteWhite:
        drawn.push_back(background);
        break;
      default:
        drawn.push_back(0xFFFFFFFFu);
        break;
    }
  }
  return drawn;
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

bool ClassAnswers(REFCLSID clsid) {
  ComPtr<IClassFactory> factory;
  return SUCCEEDED(::CoGetClassObject(clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory.GetAddressOf())));
}

}  // namespace kdr::test::winsupport
