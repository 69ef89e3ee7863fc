// The fonts of the dialog and its controls, and the dialog as the font settings' container.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Handle.h"
#include "settings/FontPort.h"

namespace kdr::dialog::win32 {

// The fonts of one dialog, each made once per face, height, weight and
// character set however many of its windows show it: a dialog's controls
// mostly share one or two. Kept while the dialog lives, but for those no
// window shows once there are more than a few.
class FontCache final {
 public:
  using Font = std::shared_ptr<const kdr::win32::UniqueFont>;
  // The font of that description (throws Failure when it cannot be made).
  Font Get(const LOGFONTW& description);

 private:
  struct Made {
    LOGFONTW description;
    Font font;
  };
  std::vector<Made> m_Made;
};

// A font that a window shows: every write takes the font of the new
// description at the window's DPI, gives it to the window, and only then
// lets the old one go, so the window never holds a deleted font. A write that
// cannot be made leaves the font as it was and throws Failure.
class WindowFont final : public settings::FontObject {
 public:
  struct FontSpec {
    std::wstring face;
    double points;
    LONG weight;
    BYTE charset;
  };
  // Takes and applies the font at once (throws Failure when it cannot); the
  // cache must outlive it.
  WindowFont(HWND target, FontSpec font, int dpiY, FontCache& cache);

  void SetName(const std::wstring& face) override;
  void SetSize(std::int16_t points) override;
  void SetCharset(std::int16_t charset) override;

  HFONT handle() const { return m_Font ? m_Font->get() : nullptr; }

 private:
  void Apply(const FontSpec& next);

  HWND m_Target;
  int m_DpiY;
  FontCache& m_Cache;
  FontSpec m_Spec;
  FontCache::Font m_Font;
};

// A control of the dialog's collection: a window's font, or none (null) for
// a non-visual control.
class FontedPart final : public settings::FontedControl {
 public:
  explicit FontedPart(std::unique_ptr<WindowFont> font) : m_Font(std::move(font)) {}
  // Throws Failure (not supported) for a non-visual control.
  settings::FontObject& Font() override;
  // Null for a non-visual control.
  settings::FontObject* ExposedFont() override { return m_Font.get(); }

 private:
  std::unique_ptr<WindowFont> m_Font;
};

// The dialog as a font container: a form with its own font and its controls'
// in the collection's order. Its handles are those of the dialog window as it
// is at the call: none once the window is gone.
class DialogFonts final : public settings::FontContainer {
 public:
  explicit DialogFonts(const kdr::win32::UniqueDialog& dialog) : m_Dialog(dialog) {}
  DialogFonts(const DialogFonts&) = delete;
  DialogFonts& operator=(const DialogFonts&) = delete;

  void SetFormFont(std::unique_ptr<WindowFont> font) { m_FormFont = std::move(font); }
  // The next control of the collection; null: a non-visual one.
  void AddControl(std::unique_ptr<WindowFont> font);
  void Reserve(std::size_t controls) { m_Parts.reserve(controls); }
  // Where the fonts of the dialog and its controls come from.
  FontCache& Cache() { return m_Cache; }

  settings::ContainerKind Kind() override { return settings::ContainerKind::Form; }
  settings::FontObject& Font() override { return *m_FormFont; }
  std::vector<settings::FontedControl*> Controls() override;
  // The dialog's device context, for the caller to release.
  settings::DeviceContext hDC() override;
  settings::WindowHandle hWnd() override;

 private:
  const kdr::win32::UniqueDialog& m_Dialog;
  FontCache m_Cache;  // before the fonts that take from it, so it goes after them
  std::unique_ptr<WindowFont> m_FormFont;
  std::vector<std::unique_ptr<FontedPart>> m_Parts;  // a port is never moved
};

}  // namespace kdr::dialog::win32
