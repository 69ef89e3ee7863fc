// Module-wide services: error reports, the application provider, and the
// language resource library's handle.
#include "component/Module.h"

#include <algorithm>

namespace kdr {

namespace {
constexpr std::int32_t kReportStyle = 48;
constexpr std::int32_t kReportReserved = 0;
}  // namespace

Module::~Module() {
  // Loads left by objects that never terminated go with the module.
  for (const auto& load : loads_) {
    if (load.handle != 0) platform_.strings.FreeLibrary(load.handle);
  }
}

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
  if (!provider_) Raise(err::kCannotCreateObject, L"ActiveX component can't create object");
  return provider_->CurrentApplication();
}

void Module::AdoptResourceLib(const void* owner, settings::ModuleHandle handle) {
  loads_.push_back({owner, handle});
  g_hResourceLib = handle;
}

void Module::FreeResourceLibs(const void* owner) {
  bool sharedFreed = false;
  for (const auto& load : loads_) {
    if (load.owner != owner) continue;
    if (load.handle == g_hResourceLib) sharedFreed = true;
    if (load.handle != 0) platform_.strings.FreeLibrary(load.handle);
  }
  std::erase_if(loads_, [owner](const Load& load) { return load.owner == owner; });
  // Lookups of the objects still alive go on in a library that is loaded.
  if (sharedFreed) g_hResourceLib = loads_.empty() ? 0 : loads_.back().handle;
}

}  // namespace kdr
