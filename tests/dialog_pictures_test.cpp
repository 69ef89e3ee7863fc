// The tree's pictures drawn in code: exactly the 16-pixel pixel art at 96 DPI, and the same design, crisp, at the
// sizes of higher DPIs.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/TreeNodes.h"
#include "dialog/TreePictures.h"

namespace kdr::test {
namespace {

using dialog::TreePicture;
using dialog::TreePictureSide;

// The pictures at 16 pixels, one letter a pixel: K black, D dark grey, L
// light grey, W white, '.' the background (white too), c the folder's fill,
// a yellow and light-grey checker.
using PixelMap = std::array<std::string_view, 16>;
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

std::vector<std::uint8_t> FromMap(const PixelMap& map) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      switch (map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
        case 'K':
          pixels.push_back(dialog::kPaletteBlack);
          break;
        case 'D':
          pixels.push_back(dialog::kPaletteDarkGrey);
          break;
        case 'L':
          pixels.push_back(dialog::kPaletteLightGrey);
          break;
        case 'c':
          pixels.push_back((x + y) % 2 != 0 ? dialog::kPaletteYellow : dialog::kPaletteLightGrey);
          break;
        default:
          pixels.push_back(dialog::kPaletteWhite);
          break;
      }
    }
  }
  return pixels;
}

// The picture in letters, a row a line, for a readable failure.
std::string Letters(const std::vector<std::uint8_t>& pixels, int side) {
  std::string text;
  for (int i = 0; i < side * side; ++i) {
    if (i % side == 0) text += "\n";
    switch (pixels[static_cast<std::size_t>(i)]) {
      case dialog::kPaletteBlack:
        text += 'K';
        break;
      case dialog::kPaletteDarkGrey:
        text += 'D';
        break;
      case dialog::kPaletteLightGrey:
        text += 'L';
        break;
      case dialog::kPaletteYellow:
        text += 'Y';
        break;
      case dialog::kPaletteWhite:
        text += '.';
        break;
      default:
        text += '?';
        break;
    }
  }
  return text;
}

constexpr std::int16_t kImages[] = {browser::kImageClosedFolder, browser::kImageOpenFolder, browser::kImageTemplate};

TEST(DialogPictures, At16PixelsTheyAreThePixelArtExactly) {
  const PixelMap* maps[] = {&kClosedFolder, &kOpenFolder, &kDocument};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kImages[i]);
    EXPECT_EQ(Letters(TreePicture(kImages[i], 16), 16), Letters(FromMap(*maps[i]), 16));
  }
}

TEST(DialogPictures, TheSideFollowsTheDpiAbove96Only) {
  // Rounded to the nearest pixel where the DPI is no multiple of 6.
  const std::pair<int, int> cases[] = {{72, 16},  {96, 16},  {100, 17}, {110, 18}, {120, 20},
                                       {125, 21}, {144, 24}, {168, 28}, {192, 32}, {288, 48}};
  for (const auto& [dpi, side] : cases) EXPECT_EQ(TreePictureSide(dpi), side) << dpi;
}

// Where a picture has ink: its bounding box, and the colours it uses.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  std::set<std::uint8_t> colours;
};
Ink InkOf(const std::vector<std::uint8_t>& pixels, int side) {
  Ink ink;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const std::uint8_t colour = pixels[static_cast<std::size_t>(y * side + x)];
      ink.colours.insert(colour);
      if (colour == dialog::kPaletteWhite) continue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

TEST(DialogPictures, LargerSidesDrawTheSameDesignInScale) {
  for (const int side : {20, 24, 28, 32, 48}) {
    for (int i = 0; i < 3; ++i) {
      const auto picture = TreePicture(kImages[i], side);
      SCOPED_TRACE("image " + std::to_string(kImages[i]) + " at " + std::to_string(side) + Letters(picture, side));
      ASSERT_EQ(picture.size(), static_cast<std::size_t>(side * side));
      // The same five colours as at 16 pixels, yellow only in the folders.
      const Ink ink = InkOf(picture, side);
      const Ink design = InkOf(TreePicture(kImages[i], 16), 16);
      EXPECT_EQ(ink.colours, design.colours);
      // The ink covers the same part of the square, to the nearest pixel of a unit.
      const double unit = side / 16.0;
      EXPECT_NEAR(ink.left, design.left * unit, unit);
      EXPECT_NEAR(ink.top, design.top * unit, unit);
      EXPECT_NEAR(ink.right, design.right * unit, unit);
      EXPECT_NEAR(ink.bottom, design.bottom * unit, unit);
      // Crisp: a line is whole pixels wide, as wide everywhere: the left
      // outline of the folder's or sheet's body runs straight down.
      const int line = std::max(1, side / 16);
      const int x = ink.left;
      const int y = (ink.top + ink.bottom) / 2;
      for (int dx = 0; dx < line; ++dx) {
        EXPECT_EQ(picture[static_cast<std::size_t>(y * side + x + dx)], dialog::kPaletteDarkGrey) << dx;
      }
      EXPECT_NE(picture[static_cast<std::size_t>(y * side + x + line)], dialog::kPaletteDarkGrey);
    }
  }
}

}  // namespace
}  // namespace kdr::test
