// The fonts that the dialog and its controls expose to the font settings.
#include <cmath>
#include <string>

#include "base/Failure.h"
#include "dialog/win32/Win32DialogParts.h"

namespace kdr::dialog::win32 {

namespace {

// The automation run-time's number for a value a property does not take.

[[noreturn]] void InvalidValue() { Raise(err::kInvalidPropertyValue); }

}  // namespace

WindowFont::WindowFont(HWND target, FontSpec font, int dpiY) : target_(target), dpiY_(dpiY), spec_{} {
  Apply(font);
}

void WindowFont::SetName(const std::wstring& face) {
  FontSpec next = spec_;
  // A face name holds at most 31 characters; a longer one names no font.
  next.face = face.substr(0, LF_FACESIZE - 1);
  Apply(next);
}

void WindowFont::SetSize(std::int16_t points) {
  if (points <= 0) InvalidValue();
  FontSpec next = spec_;
  next.points = points;
  Apply(next);
}

void WindowFont::SetCharset(std::int16_t charset) {
  if (charset < 0 || charset > 255) InvalidValue();
  FontSpec next = spec_;
  next.charset = static_cast<BYTE>(charset);
  Apply(next);
}

void WindowFont::Apply(const FontSpec& next) {
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(std::lround(next.points * dpiY_ / 72.0));
  lf.lfWeight = next.weight;
  lf.lfCharSet = next.charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  next.face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  ScopedFont font(::CreateFontIndirectW(&lf));
  if (!font) Raise(err::kOutOfMemory);
  FontSpec committed = next;  // copied before anything changes, so a throw leaves all as it was
  if (target_) ::SendMessageW(target_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  font_.swap(font);  // the old font goes now that the window no longer uses it
  spec_ = std::move(committed);
}

}  // namespace kdr::dialog::win32
