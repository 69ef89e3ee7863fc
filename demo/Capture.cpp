// The demo's picture of a window (from its window device context, with
// PrintWindow as the fallback) and its shortcut maker.
#include "demo/Capture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <shlobj.h>

#include "base/win32/Com.h"

namespace demo {

using kdr::win32::ComPtr;
using kdr::win32::ThrowIfFailed;

namespace {

void ThrowLastError() { ThrowIfFailed(HRESULT_FROM_WIN32(::GetLastError())); }

struct DcReleaser {
  HWND window;
  HDC dc;
  ~DcReleaser() {
    if (dc) ::ReleaseDC(window, dc);
  }
};
struct MemoryDc {
  HDC dc;
  ~MemoryDc() {
    if (dc) ::DeleteDC(dc);
  }
};
struct Bitmap {
  HBITMAP bitmap;
  ~Bitmap() {
    if (bitmap) ::DeleteObject(bitmap);
  }
};
struct File {
  FILE* file;
  ~File() {
    if (file) std::fclose(file);
  }
};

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
  File out{::_wfopen(path.c_str(), L"wb")};
  if (!out.file) ThrowIfFailed(HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE));
  const bool written = std::fwrite(&file, sizeof(file), 1, out.file) == 1 &&
                       std::fwrite(&header, sizeof(header), 1, out.file) == 1 &&
                       std::fwrite(pixels.data(), 1, pixels.size(), out.file) == pixels.size();
  if (!written || std::fclose(std::exchange(out.file, nullptr)) != 0) {
    ThrowIfFailed(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
  }
}

}  // namespace

void SaveWindowPicture(HWND window, const std::wstring& bmpPath) {
  RECT box{};
  if (!::GetWindowRect(window, &box)) ThrowLastError();
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  if (width <= 0 || height <= 0) ThrowIfFailed(E_INVALIDARG);

  DcReleaser windowDc{window, ::GetWindowDC(window)};
  if (!windowDc.dc) ThrowLastError();
  MemoryDc memory{::CreateCompatibleDC(windowDc.dc)};
  Bitmap bitmap{::CreateCompatibleBitmap(windowDc.dc, width, height)};
  if (!memory.dc || !bitmap.bitmap) ThrowLastError();
  const HGDIOBJ before = ::SelectObject(memory.dc, bitmap.bitmap);

  // The window's own surface holds its frame and children as painted.
  ::BitBlt(memory.dc, 0, 0, width, height, windowDc.dc, 0, 0, SRCCOPY);
  ::SelectObject(memory.dc, before);
  std::vector<BYTE> pixels = Pixels(memory.dc, bitmap.bitmap, width, height);
  if (AllBlack(pixels)) {
    // No surface to read (a driver that keeps none): have the window paint itself.
    ::SelectObject(memory.dc, bitmap.bitmap);
    ::PrintWindow(window, memory.dc, 0);
    ::SelectObject(memory.dc, before);
    pixels = Pixels(memory.dc, bitmap.bitmap, width, height);
  }
  WriteBmp(bmpPath, width, height, pixels);
}

void MakeShortcut(const std::wstring& lnkPath, const std::wstring& target) {
  ComPtr<IShellLinkW> link;
  ThrowIfFailed(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(link.GetAddressOf())));
  ThrowIfFailed(link->SetPath(target.c_str()));
  ComPtr<IPersistFile> file;
  ThrowIfFailed(link.As(&file));
  ThrowIfFailed(file->Save(lnkPath.c_str(), TRUE));
}

}  // namespace demo
