// The wait cursor over a long piece of work on the user's thread.
#include "base/Failure.h"
#include "dialog/DesktopPort.h"

namespace kdr::dialog {

BusyCursor::BusyCursor(Desktop& desktop) : m_Desktop(desktop) {
  IgnoringFailure([&] { m_Start = m_Desktop.Now(); });
}

BusyCursor::~BusyCursor() {
  if (m_Shown) IgnoringFailure([&] { m_Desktop.RestoreCursor(m_Previous); });
}

void BusyCursor::StillBusy() {
  if (m_Shown) return;
  IgnoringFailure([&] {
    if (m_Desktop.Now() - m_Start < kMoment) return;
    m_Previous = m_Desktop.ShowWaitCursor();
    m_Shown = true;
  });
}

}  // namespace kdr::dialog
