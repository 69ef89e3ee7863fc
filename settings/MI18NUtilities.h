// The dialog's fonts follow the system's GUI font and the user's locale.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Failure.h"
#include "settings/FontPort.h"

namespace kdr::settings {

struct LocaleFont {
  std::int16_t charset;
  std::optional<std::int16_t> size;  // nullopt: left unchanged
};

// The character set and size for a user default locale id.
LocaleFont LocaleFontFor(std::uint32_t lcid);

class MI18NUtilities {
 public:
  MI18NUtilities(FailureSink& sink, FontServices& fonts) : m_Sink(sink), m_Fonts(fonts) {}
  // container may be null (a container of neither kind).
  void SetInternationalizeFont(FontContainer* container);

 private:
  FailureSink& m_Sink;
  FontServices& m_Fonts;
};

}  // namespace kdr::settings
