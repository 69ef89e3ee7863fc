// The module-wide state of the component: the error-report service and the
// application provider (each created on first use and kept), and the handle
// of the language resource library.
#pragma once

#include <memory>

#include "base/Failure.h"
#include "component/Platform.h"
#include "dialog/FFileNew.h"
#include "settings/ResourceLibrary.h"

namespace kdr {

class Module final : public FailureSink {
 public:
  explicit Module(Platform platform) : platform_(std::move(platform)), resourceLibs_(platform_.strings) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() override = default;

  Platform& platform() { return platform_; }

  // ReportError(source, description, help file, help context, number,
  // location, 48, 0, False). A report that cannot be delivered is dropped.
  void Report(const FailureDetails& failure, std::wstring_view location) noexcept override;

  // The application provider's current application, or null. Throws when the
  // provider cannot be created or fails.
  std::shared_ptr<host::HostApplication> CurrentApplication();

  // g_hResourceLib and the loads behind it.
  settings::ModuleHandle ResourceLib() const { return resourceLibs_.ResourceLib(); }
  settings::ResourceLibs& ResourceLibs() { return resourceLibs_; }

  // What a dialog of this module reaches.
  dialog::DialogContext DialogContext();

 private:
  Platform platform_;
  settings::ResourceLibs resourceLibs_;
  std::shared_ptr<host::ErrorReporter> reporter_;
  std::shared_ptr<host::ApplicationProvider> provider_;
};

}  // namespace kdr
