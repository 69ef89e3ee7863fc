// The module-wide state of the component: the error-report service and the
// application provider (each created on first use and kept), and the handle
// of the language resource library.
#pragma once

#include <memory>
#include <vector>

#include "component/Failure.h"
#include "component/Platform.h"
#include "settings/StringResourcePort.h"

namespace kdr {

class Module final : public FailureSink {
 public:
  explicit Module(Platform platform) : platform_(std::move(platform)) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() override;

  Platform& platform() { return platform_; }

  // ReportError(source, description, help file, help context, number,
  // location, 48, 0, False). A report that cannot be delivered is dropped.
  void Report(const FailureDetails& failure, std::wstring_view location) noexcept override;

  // The application provider's current application, or null. Throws when the
  // provider cannot be created or fails.
  std::shared_ptr<host::HostApplication> CurrentApplication();

  // g_hResourceLib: the handle lookups use. Each load is owned by the dialog
  // that made it and freed once, by that owner; the shared handle then falls
  // back to another owner's load, so no object's lookups run on a freed
  // library.
  settings::ModuleHandle ResourceLib() const { return g_hResourceLib; }
  void AdoptResourceLib(const void* owner, settings::ModuleHandle handle);
  void FreeResourceLibs(const void* owner);

 private:
  struct Load {
    const void* owner;
    settings::ModuleHandle handle;
  };
  Platform platform_;
  std::shared_ptr<host::ErrorReporter> reporter_;
  std::shared_ptr<host::ApplicationProvider> provider_;
  settings::ModuleHandle g_hResourceLib = 0;
  std::vector<Load> loads_;
};

}  // namespace kdr
