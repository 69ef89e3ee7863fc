// The tree's three pictures: a closed folder, an open folder and a document, drawn at any size.
#include "dialog/TreePictures.h"

#include <algorithm>

#include "browser/TreeNodes.h"

namespace kdr::dialog {

namespace {

constexpr int kDesignSide = 16;
constexpr int kDesignDpi = 96;

// A square of palette indexes, white at first, drawn in the design's units.
class Canvas {
 public:
  explicit Canvas(int side)
      : m_Side(side),
        m_Line(std::max(1, side / kDesignSide)),
        m_Pixels(static_cast<std::size_t>(side) * side, kPaletteWhite) {}

  // A design coordinate (0 to 16) in pixels: every edge on a whole pixel.
  int At(int units) const { return (units * m_Side + kDesignSide / 2) / kDesignSide; }
  // The width of outlines and shadows, and the checker's cell.
  int Line() const { return m_Line; }

  // The pixels [x0, x1) x [y0, y1), clipped to the picture.
  void Fill(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = std::max(0, y0); y < std::min(m_Side, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(m_Side, x1); ++x) Put(x, y, colour);
    }
  }
  // The folder's fill, a yellow and light-grey checker of cells one line wide.
  void Checker(int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(m_Side, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(m_Side, x1); ++x) {
        Put(x, y, (x / m_Line + y / m_Line) % 2 != 0 ? kPaletteYellow : kPaletteLightGrey);
      }
    }
  }
  // A dark-grey outline one line wide inside the box, the checker within.
  void CheckeredBox(int x0, int y0, int x1, int y1) {
    Fill(x0, y0, x1, y1, kPaletteDarkGrey);
    Checker(x0 + m_Line, y0 + m_Line, x1 - m_Line, y1 - m_Line);
  }

  std::vector<std::uint8_t> Take() { return std::move(m_Pixels); }

 private:
  void Put(int x, int y, std::uint8_t colour) {
    m_Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_Side) + static_cast<std::size_t>(x)] = colour;
  }

  int m_Side;
  int m_Line;
  std::vector<std::uint8_t> m_Pixels;
};

// The folder's tab at its upper left, its top corners cut off.
void Tab(Canvas& c) {
  const int t = c.Line();
  c.CheckeredBox(c.At(1), c.At(2), c.At(8), c.At(4) + t);
  c.Fill(c.At(1), c.At(2), c.At(1) + t, c.At(2) + t, kPaletteWhite);
  c.Fill(c.At(8) - t, c.At(2), c.At(8), c.At(2) + t, kPaletteWhite);
}

void ClosedFolder(Canvas& c) {
  const int t = c.Line();
  Tab(c);
  const int left = c.At(1), top = c.At(4), right = c.At(14), bottom = c.At(13);
  c.CheckeredBox(left, top, right, bottom);
  // The black shadow along the right edge and the bottom.
  c.Fill(right, top + t, right + t, bottom + t, kPaletteBlack);
  c.Fill(left + t, bottom, right + t, bottom + t, kPaletteBlack);
}

// The same folder with its front flap tilted open: the back, of which only
// the top and a strip at the left show, then the flap leaning to the left by
// one line's width every two lines.
void OpenFolder(Canvas& c) {
  const int t = c.Line();
  const int left = c.At(1), backTop = c.At(4), backRight = c.At(14);
  const int flapTop = c.At(6), flapBottom = c.At(12);
  const auto lean = [&](int y) { return (y - flapTop) / (2 * t) * t; };
  const auto flapLeft = [&](int y) { return c.At(4) - lean(y); };
  const auto flapRight = [&](int y) { return c.At(15) - lean(y); };

  Tab(c);
  c.Checker(left + t, c.At(2) + t, c.At(8) - t, backTop + t);  // the tab opens into the back
  c.Fill(left, c.At(2) + t, left + t, flapBottom, kPaletteDarkGrey);
  c.Fill(c.At(8) - t, backTop, backRight, backTop + t, kPaletteDarkGrey);
  c.Fill(backRight - t, backTop, backRight, flapTop, kPaletteDarkGrey);
  c.Checker(left + t, backTop + t, backRight - t, flapTop);
  for (int y = flapTop; y < flapBottom; ++y) c.Checker(left + t, y, flapLeft(y), y + 1);

  for (int y = flapTop; y < flapBottom; ++y) {
    const int from = flapLeft(y), to = flapRight(y);
    if (y < flapTop + t) {
      c.Fill(from, y, to, y + 1, kPaletteDarkGrey);
      continue;
    }
    c.Fill(from, y, from + t, y + 1, kPaletteDarkGrey);
    c.Checker(from + t, y, to - t, y + 1);
    c.Fill(to - t, y, to, y + 1, kPaletteDarkGrey);
    c.Fill(to, y, to + t, y + 1, kPaletteBlack);
  }
  const int to = flapRight(flapBottom - 1);
  c.Fill(left, flapBottom, to, flapBottom + t, kPaletteDarkGrey);
  c.Fill(to, flapBottom, to + t, flapBottom + t, kPaletteBlack);
  c.Fill(left + t, flapBottom + t, to + t, flapBottom + 2 * t, kPaletteBlack);
}

// A white sheet with its top right corner folded over (the fold light grey),
// a dark-grey outline, and a light-grey then a black shadow.
void Document(Canvas& c) {
  const int t = c.Line();
  const int left = c.At(2), top = c.At(0), right = c.At(13), bottom = c.At(14);
  const int fold = c.At(4);               // the folded corner's size
  const int foldLeft = right - t - fold;  // where the fold begins along the top
  c.Fill(left, top, left + t, bottom, kPaletteDarkGrey);
  c.Fill(left, bottom - t, right, bottom, kPaletteDarkGrey);
  c.Fill(right - t, top + fold, right, bottom, kPaletteDarkGrey);
  c.Fill(left, top, foldLeft + t, top + t, kPaletteDarkGrey);
  c.Fill(foldLeft, top, foldLeft + t, top + fold, kPaletteDarkGrey);
  c.Fill(foldLeft, top + fold, right, top + fold + t, kPaletteDarkGrey);
  for (int y = top; y < top + fold; ++y) {
    const int diagonal = foldLeft + (y - top);
    c.Fill(foldLeft + t, y, diagonal, y + 1, kPaletteLightGrey);
    c.Fill(diagonal, y, diagonal + t, y + 1, kPaletteDarkGrey);
  }
  c.Fill(right, top + fold + t, right + t, bottom + t, kPaletteLightGrey);
  c.Fill(left + t, bottom, right + t, bottom + t, kPaletteLightGrey);
  c.Fill(right + t, top + fold + 2 * t, right + 2 * t, bottom + 2 * t, kPaletteBlack);
  c.Fill(left + 2 * t, bottom + t, right + 2 * t, bottom + 2 * t, kPaletteBlack);
}

}  // namespace

int TreePictureSide(int dpi) { return std::max(kDesignSide, (kDesignSide * dpi + kDesignDpi / 2) / kDesignDpi); }

std::vector<std::uint8_t> TreePicture(std::int16_t image, int side) {
  Canvas canvas(side);
  switch (image) {
    case browser::kImageClosedFolder:
      ClosedFolder(canvas);
      break;
    case browser::kImageOpenFolder:
      OpenFolder(canvas);
      break;
    case browser::kImageTemplate:
      Document(canvas);
      break;
    default:
      break;
  }
  return canvas.Take();
}

}  // namespace kdr::dialog
