// The tree's three pictures, drawn in code at any size as indexes into the standard 16-colour palette.
#pragma once

#include <cstdint>
#include <vector>

namespace kdr::dialog {

// The colours of the standard 16-colour palette that the pictures use.
inline constexpr std::uint8_t kPaletteBlack = 0;
inline constexpr std::uint8_t kPaletteLightGrey = 7;
inline constexpr std::uint8_t kPaletteDarkGrey = 8;
inline constexpr std::uint8_t kPaletteYellow = 11;
inline constexpr std::uint8_t kPaletteWhite = 15;  // also the background, transparent under the white mask

// The side of the pictures in pixels at a screen's DPI: 16 up to 96 DPI,
// in proportion above.
int TreePictureSide(int dpi);

// The picture of a node's image number (1 closed folder, 2 open folder, 3
// template), side by side pixels, row by row from the top. The design is one
// of 16 by 16 units; at 16 pixels each unit is a pixel, and above it every
// edge lands on a whole pixel while outlines, shadows and the checker keep
// whole-pixel widths (side / 16), so the pictures stay crisp at any size.
// Any other image number gives an empty (white) picture.
std::vector<std::uint8_t> TreePicture(std::int16_t image, int side);

}  // namespace kdr::dialog
