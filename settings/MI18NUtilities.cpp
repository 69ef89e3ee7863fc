// The dialog's fonts: the system GUI font's face, and for East Asian user
// locales their character set and a 9-point size.
#include "settings/MI18NUtilities.h"

#include <algorithm>
#include <array>

#include "base/ScopeGuard.h"

namespace kdr::settings {
namespace {

struct LocaleRow {
  std::uint32_t lcid;
  std::int16_t charset;
};

// Every locale listed takes 9 points. 4100 (Singapore) shares the Big5 set
// of Taiwan and Hong Kong.
constexpr std::array<LocaleRow, 7> kLocaleFonts{{
    {1028, 136},  // Chinese, Taiwan: CHINESEBIG5_CHARSET
    {1041, 128},  // Japanese: SHIFTJIS_CHARSET
    {1042, 129},  // Korean: HANGUL_CHARSET
    {2052, 134},  // Chinese, PRC: GB2312_CHARSET
    {2066, 130},  // Korean, Johab: JOHAB_CHARSET
    {3076, 136},  // Chinese, Hong Kong SAR: CHINESEBIG5_CHARSET
    {4100, 136},  // Chinese, Singapore: CHINESEBIG5_CHARSET
}};
constexpr std::int16_t kEastAsianPoints = 9;
constexpr std::int16_t kDefaultCharset = 1;  // DEFAULT_CHARSET
constexpr std::int16_t kContainerPoints = 8;
constexpr int kFaceBufferChars = 80;

}  // namespace

LocaleFont LocaleFontFor(std::uint32_t lcid) {
  const auto row =
      std::find_if(kLocaleFonts.begin(), kLocaleFonts.end(), [lcid](const LocaleRow& r) { return r.lcid == lcid; });
  if (row == kLocaleFonts.end()) return LocaleFont{kDefaultCharset, std::nullopt};
  return LocaleFont{row->charset, kEastAsianPoints};
}

void MI18NUtilities::SetInternationalizeFont(FontContainer* container) {
  DeviceContext dc{};
  WindowHandle window{};
  GdiObject guiFont{};
  GdiObject previous{};

  // Declared before the work so that it runs after the report: the device
  // context is restored and released and the font deleted on every path,
  // null handles included. Each call stands alone; none may escape.
  const ScopeGuard restore([&] {
    IgnoringFailure([&] { m_Fonts.SelectObject(dc, previous); });
    IgnoringFailure([&] { m_Fonts.ReleaseDC(window, dc); });
    IgnoringFailure([&] { m_Fonts.DeleteObject(guiFont); });
  });

  Guarded(m_Sink, L"MI18NUtilities:SetInternationalizeFont()", [&] {
    const ContainerKind kind = container != nullptr ? container->Kind() : ContainerKind::Neither;
    const bool hasControls = kind == ContainerKind::Form || kind == ContainerKind::UserControl;
    std::vector<FontedControl*> controls;
    if (hasControls) {
      controls = container->Controls();
      dc = container->hDC();
      window = container->hWnd();
    }

    guiFont = m_Fonts.GetStockGuiFont();
    previous = m_Fonts.SelectObject(dc, guiFont);

    // Spaces, not NULs: a read that writes nothing leaves no NUL behind.
    std::array<wchar_t, kFaceBufferChars> buffer{};
    buffer.fill(L' ');
    m_Fonts.GetTextFace(dc, kFaceBufferChars, buffer.data());
    const auto end = std::find(buffer.begin(), buffer.end(), L'\0');
    if (end == buffer.end()) Raise(err::kInvalidProcedureCall);
    const std::wstring face(buffer.begin(), end);

    if (hasControls) {
      FontObject& own = container->Font();
      own.SetName(face);
      own.SetSize(kContainerPoints);
    }

    const LocaleFont locale = LocaleFontFor(m_Fonts.GetUserDefaultLCID());

    for (FontedControl* control : controls) {
      FontObject* font = nullptr;
      // A control without a font, or whose font refuses the face, is left as it is.
      const bool named = control != nullptr && IgnoringFailure([&] {
        font = control->ExposedFont();
        if (font != nullptr) font->SetName(face);
      });
      if (!named || font == nullptr) continue;
      font->SetCharset(locale.charset);
      if (locale.size) font->SetSize(*locale.size);
    }
  });
}

}  // namespace kdr::settings
