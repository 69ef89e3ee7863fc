// The tree's three pictures, drawn in code into a 16-colour image list at the side the screen's DPI asks.
#include "dialog/win32/Win32DialogImages.h"

#include <array>
#include <cstdint>
#include <vector>

#include "browser/TreeNodes.h"
#include "base/Failure.h"
#include "dialog/TreePictures.h"

namespace kdr::dialog::win32 {

namespace {

using kdr::win32::UniqueBitmap;
using kdr::win32::UniqueImageList;

// The standard 16-colour palette, which the pictures' indexes address.
constexpr std::array<RGBQUAD, 16> kPalette{{
    {0, 0, 0, 0},
    {0, 0, 128, 0},
    {0, 128, 0, 0},
    {0, 128, 128, 0},
    {128, 0, 0, 0},
    {128, 0, 128, 0},
    {128, 128, 0, 0},
    {192, 192, 192, 0},
    {128, 128, 128, 0},
    {0, 0, 255, 0},
    {0, 255, 0, 0},
    {0, 255, 255, 0},
    {255, 0, 0, 0},
    {255, 0, 255, 0},
    {255, 255, 0, 0},
    {255, 255, 255, 0},
}};  // RGBQUAD is blue, green, red

struct Bitmap4 {
  BITMAPINFOHEADER header;
  RGBQUAD colours[16];
};

UniqueBitmap DrawPicture(std::int16_t image, int side) {
  const std::vector<std::uint8_t> pixels = TreePicture(image, side);
  Bitmap4 info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = side;
  info.header.biHeight = -side;  // top-down, as the pictures read
  info.header.biPlanes = 1;
  info.header.biBitCount = 4;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 16;
  for (std::size_t i = 0; i < kPalette.size(); ++i) info.colours[i] = kPalette[i];

  void* bits = nullptr;
  const auto screen = kdr::win32::GetWindowDc(nullptr);
  UniqueBitmap bitmap(
      ::CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) Raise(err::kOutOfMemory);
  const int stride = ((side * 4 + 31) / 32) * 4;  // rows are padded to whole DWORDs
  const auto at = [&](int x, int y) -> std::uint8_t {
    return x < side ? pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)]
                    : kPaletteWhite;
  };
  auto* rows = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; x += 2) {
      rows[y * stride + x / 2] = static_cast<std::uint8_t>((at(x, y) << 4) | at(x + 1, y));
    }
  }
  ::GdiFlush();
  return bitmap;
}

}  // namespace

UniqueImageList MakeTemplateImages(int side) {
  UniqueImageList list(::ImageList_Create(side, side, ILC_COLOR4 | ILC_MASK, 3, 0));
  if (!list) Raise(err::kOutOfMemory);
  // In the order of the node image numbers: 1 closed folder, 2 open, 3 template.
  static_assert(browser::kImageClosedFolder == 1 && browser::kImageOpenFolder == 2 && browser::kImageTemplate == 3);
  for (const std::int16_t image : {browser::kImageClosedFolder, browser::kImageOpenFolder, browser::kImageTemplate}) {
    const UniqueBitmap picture = DrawPicture(image, side);
    if (::ImageList_AddMasked(list.get(), picture.get(), RGB(255, 255, 255)) < 0) {
      Raise(err::kOutOfMemory);
    }
  }
  return list;
}

}  // namespace kdr::dialog::win32
