// The fonts that the dialog and its controls expose to the font settings.
#include "dialog/win32/Win32DialogFonts.h"

#include <cmath>
#include <cwchar>
#include <cstdint>
#include <string>
#include <utility>

#include "base/Failure.h"

namespace kdr::dialog::win32 {

namespace {

// The automation run-time's number for a value a property does not take.

[[noreturn]] void InvalidValue() { Raise(err::kInvalidPropertyValue); }

}  // namespace

// ---- The dialog's fonts --------------------------------------------------------------

namespace {

// Beyond this many fonts, those no window shows any longer go.
constexpr std::size_t kFontsKept = 8;

bool SameDescription(const LOGFONTW& a, const LOGFONTW& b) {
  return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfCharSet == b.lfCharSet &&
         std::wcsncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

}  // namespace

FontCache::Font FontCache::Get(const LOGFONTW& description) {
  for (const Made& made : m_Made) {
    if (SameDescription(made.description, description)) return made.font;
  }
  auto font = std::make_shared<const kdr::win32::UniqueFont>(::CreateFontIndirectW(&description));
  if (!*font) Raise(err::kOutOfMemory);
  if (m_Made.size() >= kFontsKept) {
    std::erase_if(m_Made, [](const Made& made) { return made.font.use_count() == 1; });
  }
  m_Made.push_back(Made{description, font});
  return font;
}

// ---- A window's font -------------------------------------------------------------

WindowFont::WindowFont(HWND target, FontSpec font, int dpiY, FontCache& cache)
    : m_Target(target), m_DpiY(dpiY), m_Cache(cache), m_Spec{} {
  Apply(font);
}

void WindowFont::SetName(const std::wstring& face) {
  FontSpec next = m_Spec;
  // A face name holds at most 31 characters; a longer one names no font.
  next.face = face.substr(0, LF_FACESIZE - 1);
  Apply(next);
}

void WindowFont::SetSize(std::int16_t points) {
  if (points <= 0) InvalidValue();
  FontSpec next = m_Spec;
  next.points = points;
  Apply(next);
}

void WindowFont::SetCharset(std::int16_t charset) {
  if (charset < 0 || charset > 255) InvalidValue();
  FontSpec next = m_Spec;
  next.charset = static_cast<BYTE>(charset);
  Apply(next);
}

void WindowFont::Apply(const FontSpec& next) {
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(std::lround(next.points * m_DpiY / 72.0));
  lf.lfWeight = next.weight;
  lf.lfCharSet = next.charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  next.face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  FontCache::Font font = m_Cache.Get(lf);
  FontSpec committed = next;  // copied before anything changes, so a throw leaves all as it was
  if (m_Target && font != m_Font) {
    // A window not on the screen is drawn anew when it shows: no redraw now.
    ::SendMessageW(m_Target, WM_SETFONT, reinterpret_cast<WPARAM>(font->get()), ::IsWindowVisible(m_Target));
  }
  m_Font = std::move(font);  // the old font goes (unless others show it) now that the window no longer uses it
  m_Spec = std::move(committed);
}

// ---- The dialog's collection -------------------------------------------------------

settings::FontObject& FontedPart::Font() {
  if (!m_Font) Raise(err::kNotSupported);
  return *m_Font;
}

void DialogFonts::AddControl(std::unique_ptr<WindowFont> font) {
  m_Parts.push_back(std::make_unique<FontedPart>(std::move(font)));
}

std::vector<settings::FontedControl*> DialogFonts::Controls() {
  std::vector<settings::FontedControl*> controls;
  controls.reserve(m_Parts.size());
  for (const auto& part : m_Parts) controls.push_back(part.get());
  return controls;
}

settings::DeviceContext DialogFonts::hDC() {
  return settings::DeviceContext{reinterpret_cast<std::uintptr_t>(::GetDC(m_Dialog.get()))};
}

settings::WindowHandle DialogFonts::hWnd() {
  return settings::WindowHandle{reinterpret_cast<std::uintptr_t>(m_Dialog.get())};
}

}  // namespace kdr::dialog::win32
