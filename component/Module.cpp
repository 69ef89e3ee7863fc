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
    if (!reporter_) reporter_ = platform_.host.CreateErrorReporter();
    if (!reporter_) return;
    reporter_->ReportError(failure.source, failure.description, failure.helpFile, failure.helpContext,
                           failure.number, std::wstring(location), kReportStyle, kReportReserved, false);
  } catch (...) {
  }
}

std::shared_ptr<host::HostApplication> Module::CurrentApplication() {
  if (!provider_) provider_ = platform_.host.CreateApplicationProvider();
  if (!provider_) Raise(err::kCannotCreateObject);
  return provider_->CurrentApplication();
}

dialog::DialogContext Module::DialogContext() {
  auto& p = platform_;
  return dialog::DialogContext{*this,    p.host,    p.registry, p.strings,         p.fonts,          p.files,
                               p.shells, p.desktop, p.dialogs,  resourceLibs_, p.componentFolder};
}

}  // namespace kdr
