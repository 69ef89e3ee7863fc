// The demo's picture of a window (from its window device context, with
// PrintWindow as the fallback) and its shortcut maker.
#include "demo/Capture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <shlobj.h>

#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "base/win32/OsError.h"

namespace demo {

using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;
using kdr::win32::UniqueBitmap;
using kdr::win32::UniqueMemoryDc;

namespace {

void ThrowLastError() { kdr::win32::RaiseSystemError(::GetLastError()); }

constexpr int kRowAlign = 4;

int RowBytes(int width) { return (width * 3 + kRowAlign - 1) / kRowAlign * kRowAlign; }

// Rows bottom-up, 24 bits a pixel, as the BMP file keeps them.
std::vector<BYTE> Pixels(HDC source, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<BYTE> pixels(static_cast<std::size_t>(RowBytes(width)) * static_cast<std::size_t>(height));
  if (::GetDIBits(source, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) == 0) {
    ThrowLastError();
  }
  return pixels;
}

// A read that gave nothing: every pixel black (a window surface not there).
bool AllBlack(const std::vector<BYTE>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](BYTE b) { return b == 0; });
}

void WriteBmp(const std::wstring& path, int width, int height, const std::vector<BYTE>& pixels) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(pixels.size());
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + header.biSizeImage;
  kdr::win32::UniqueCrtFile out(::_wfopen(path.c_str(), L"wb"));
  if (!out) kdr::win32::RaiseSystemError(ERROR_CANNOT_MAKE);
  const bool written = std::fwrite(&file, sizeof(file), 1, out.get()) == 1 &&
                       std::fwrite(&header, sizeof(header), 1, out.get()) == 1 &&
                       std::fwrite(pixels.data(), 1, pixels.size(), out.get()) == pixels.size();
  // Closed here, not by the owner: a failing close is a failed write.
  if (!written || std::fclose(out.release()) != 0) {
    kdr::win32::RaiseSystemError(ERROR_WRITE_FAULT);
  }
}

}  // namespace

void SaveWindowPicture(HWND window, const std::wstring& bmpPath) {
  RECT box{};
  if (!::GetWindowRect(window, &box)) ThrowLastError();
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  if (width <= 0 || height <= 0) ThrowIfFailed(E_INVALIDARG);

  // The window's whole surface, frame included: released to the window.
  const kdr::win32::UniqueWindowDc windowDc(::GetWindowDC(window), window);
  if (!windowDc) ThrowLastError();
  const UniqueMemoryDc memory(::CreateCompatibleDC(windowDc.get()));
  const UniqueBitmap bitmap(::CreateCompatibleBitmap(windowDc.get(), width, height));
  if (!memory || !bitmap) ThrowLastError();

  {
    // The window's own surface holds its frame and children as painted.
    const auto selected = kdr::win32::SelectInto(memory.get(), bitmap.get());
    ::BitBlt(memory.get(), 0, 0, width, height, windowDc.get(), 0, 0, SRCCOPY);
  }
  std::vector<BYTE> pixels = Pixels(memory.get(), bitmap.get(), width, height);
  if (AllBlack(pixels)) {
    // No surface to read (a driver that keeps none): have the window paint itself.
    {
      const auto selected = kdr::win32::SelectInto(memory.get(), bitmap.get());
      ::PrintWindow(window, memory.get(), 0);
    }
    pixels = Pixels(memory.get(), bitmap.get(), width, height);
  }
  WriteBmp(bmpPath, width, height, pixels);
}

void MakeShortcut(const std::wstring& lnkPath, const std::wstring& target) {
  ComPtr<IShellLinkW> link;
  ThrowIfFailed(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()));
  ThrowIfFailed(link->SetPath(target.c_str()));
  ComPtr<IPersistFile> file;
  ThrowIfFailed(link.As(&file));
  ThrowIfFailed(file->Save(lnkPath.c_str(), TRUE));
}

}  // namespace demo
