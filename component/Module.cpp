// Module-wide services: error reports, the application provider, and the
// language resource library's handle.
#include "component/Module.h"

namespace kdr {

namespace {
constexpr std::int32_t kReportStyle = 48;
constexpr std::int32_t kReportReserved = 0;
}  // namespace

void Module::Report(const FailureDetails& failure, std::wstring_view location) noexcept {
  // No procedure catches a failing report: it is contained here.
  try {
    // The reporter is made at the first failure and kept. When creation throws or yields null,
    // nothing is stored, so this report is dropped and the next one tries again.
    if (!m_Reporter) m_Reporter = m_Platform.host.CreateErrorReporter();
    if (!m_Reporter) return;
    m_Reporter->ReportError(failure.source, failure.description, failure.helpFile, failure.helpContext, failure.number,
                            std::wstring(location), kReportStyle, kReportReserved, false);
  } catch (...) {
  }
}

// Only the provider is kept; the application is asked for at each call, so a change of it is seen.
// A provider that came back null raises and is tried again next time. The result itself may be
// null, which HelpFileName checks.
std::shared_ptr<host::HostApplication> Module::CurrentApplication() {
  if (!m_Provider) m_Provider = m_Platform.host.CreateApplicationProvider();
  if (!m_Provider) Raise(err::kCannotCreateObject);
  return m_Provider->CurrentApplication();
}

// The values are matched by position, so their order must follow DialogContext's own. The closing
// nullptr is the keeper, which CFileNew's constructor replaces before it makes the form.
dialog::DialogContext Module::DialogContext() {
  return dialog::DialogContext{*this,
                               m_Platform.host,
                               m_Platform.registry,
                               m_Platform.strings,
                               m_Platform.fonts,
                               m_Platform.files,
                               m_Platform.shells,
                               m_Platform.desktop,
                               m_Platform.dialogs,
                               m_ResourceLibs,
                               m_Platform.componentFolder,
                               nullptr};
}

}  // namespace kdr
