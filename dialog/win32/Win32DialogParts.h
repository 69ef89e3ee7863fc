// Pieces of the Windows dialog shared by its source files: owned GDI and
// image-list handles, the tree's pictures and the fonts that controls expose.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "base/win32/WinApi.h"
#include <commctrl.h>

#include "settings/FontPort.h"

namespace kdr::dialog::win32 {

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const noexcept {
    if (object) ::DeleteObject(object);
  }
};
using ScopedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using ScopedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

struct ImageListDeleter {
  void operator()(HIMAGELIST list) const noexcept {
    if (list) ::ImageList_Destroy(list);
  }
};
using ScopedImageList = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, ImageListDeleter>;

// The screen's device context, for as long as the object lives.
class ScreenDC {
 public:
  ScreenDC() : dc_(::GetDC(nullptr)) {}
  ~ScreenDC() {
    if (dc_) ::ReleaseDC(nullptr, dc_);
  }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// The tree's three pictures (closed folder, open folder, document) in a 16 x
// 16, 16-colour image list whose white is transparent. Throws Failure.
ScopedImageList MakeTemplateImages();

// A font that a window shows: every write builds a new font at the window's
// DPI, gives it to the window, and only then lets the old one go, so the
// window never holds a deleted font. A write that cannot be made leaves the
// font as it was and throws Failure.
class WindowFont final : public settings::FontObject {
 public:
  struct FontSpec {
    std::wstring face;
    double points;
    LONG weight;
    BYTE charset;
  };
  // Creates and applies the font at once (throws Failure when it cannot).
  WindowFont(HWND target, FontSpec font, int dpiY);

  void SetName(const std::wstring& face) override;
  void SetSize(std::int16_t points) override;
  void SetCharset(std::int16_t charset) override;

  const FontSpec& fontSpec() const { return spec_; }
  HFONT handle() const { return font_.get(); }

 private:
  void Apply(const FontSpec& next);

  HWND target_;
  int dpiY_;
  FontSpec spec_;
  ScopedFont font_;
};

}  // namespace kdr::dialog::win32
