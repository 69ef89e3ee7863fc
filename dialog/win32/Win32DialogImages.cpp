// The tree's three pictures, drawn from pixel maps into a 16-colour image list.
#include "dialog/win32/Win32DialogImages.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "browser/TreeNodes.h"
#include "base/Failure.h"

namespace kdr::dialog::win32 {

namespace {

using kdr::win32::UniqueBitmap;
using kdr::win32::UniqueImageList;

constexpr int kSide = 16;
using PixelMap = std::array<std::string_view, kSide>;

// One letter a pixel: K black, D dark grey, L light grey, Y yellow, W white,
// '.' the background (white too, so transparent under the white mask), and c
// the folder's fill, a yellow and light-grey checker.
constexpr PixelMap kClosedFolder{{
    "................",
    "................",
    "..DDDDD.........",
    ".DcccccD........",
    ".DDDDDDDDDDDDD..",
    ".DcccccccccccDK.",
    ".DcccccccccccDK.",
    ".DcccccccccccDK.",
    ".DcccccccccccDK.",
    ".DcccccccccccDK.",
    ".DcccccccccccDK.",
    ".DcccccccccccDK.",
    ".DDDDDDDDDDDDDK.",
    "..KKKKKKKKKKKKK.",
    "................",
    "................",
}};

// The same folder with its front flap tilted open, away from the back.
constexpr PixelMap kOpenFolder{{
    "................",
    "................",
    "..DDDDD.........",
    ".DcccccD........",
    ".DcccccDDDDDDD..",
    ".DcccccccccccD..",
    ".DccDDDDDDDDDDD.",
    ".DccDcccccccccDK",
    ".DcDcccccccccDK.",
    ".DcDcccccccccDK.",
    ".DDcccccccccDK..",
    ".DDcccccccccDK..",
    ".DDDDDDDDDDDDK..",
    "..KKKKKKKKKKKK..",
    "................",
    "................",
}};

// A sheet with its top right corner folded over (the fold light grey).
constexpr PixelMap kDocument{{
    "..DDDDDDD.......",
    "..DWWWWWDD......",
    "..DWWWWWDLD.....",
    "..DWWWWWDLLD....",
    "..DWWWWWDDDDD...",
    "..DWWWWWWWWWDL..",
    "..DWWWWWWWWWDLK.",
    "..DWWWWWWWWWDLK.",
    "..DWWWWWWWWWDLK.",
    "..DWWWWWWWWWDLK.",
    "..DWWWWWWWWWDLK.",
    "..DWWWWWWWWWDLK.",
    "..DWWWWWWWWWDLK.",
    "..DDDDDDDDDDDLK.",
    "...LLLLLLLLLLLK.",
    "....KKKKKKKKKKK.",
}};

constexpr bool Square(const PixelMap& map) {
  for (auto row : map) {
    if (row.size() != kSide) return false;
  }
  return true;
}
static_assert(Square(kClosedFolder) && Square(kOpenFolder) && Square(kDocument));

// Indexes into the standard 16-colour palette below.
constexpr std::uint8_t kBlack = 0, kDarkGrey = 8, kLightGrey = 7, kYellow = 11, kWhite = 15;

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

constexpr std::uint8_t ColourAt(const PixelMap& map, int x, int y) {
  switch (map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
    case 'K':
      return kBlack;
    case 'D':
      return kDarkGrey;
    case 'L':
      return kLightGrey;
    case 'Y':
      return kYellow;
    case 'c':
      return (x + y) % 2 != 0 ? kYellow : kLightGrey;
    default:
      return kWhite;
  }
}

struct Bitmap4 {
  BITMAPINFOHEADER header;
  RGBQUAD colours[16];
};

UniqueBitmap DrawPicture(const PixelMap& map) {
  Bitmap4 info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = kSide;
  info.header.biHeight = -kSide;  // top-down, as the maps read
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
  constexpr int kStride = ((kSide * 4 + 31) / 32) * 4;  // rows are padded to whole DWORDs
  auto* rows = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; x += 2) {
      rows[y * kStride + x / 2] = static_cast<std::uint8_t>((ColourAt(map, x, y) << 4) | ColourAt(map, x + 1, y));
    }
  }
  ::GdiFlush();
  return bitmap;
}

}  // namespace

UniqueImageList MakeTemplateImages() {
  UniqueImageList list(::ImageList_Create(kSide, kSide, ILC_COLOR4 | ILC_MASK, 3, 0));
  if (!list) Raise(err::kOutOfMemory);
  // In the order of the node image numbers: 1 closed folder, 2 open, 3 template.
  static_assert(browser::kImageClosedFolder == 1 && browser::kImageOpenFolder == 2 && browser::kImageTemplate == 3);
  for (const PixelMap* map : {&kClosedFolder, &kOpenFolder, &kDocument}) {
    const UniqueBitmap picture = DrawPicture(*map);
    if (::ImageList_AddMasked(list.get(), picture.get(), RGB(255, 255, 255)) < 0) {
      Raise(err::kOutOfMemory);
    }
  }
  return list;
}

}  // namespace kdr::dialog::win32
