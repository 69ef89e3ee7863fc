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
  explicit Module(Platform platform) : m_Platform(std::move(platform)), m_ResourceLibs(m_Platform.strings) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() override = default;

  Platform& platform() { return m_Platform; }

  // ReportError(source, description, help file, help context, number,
  // location, 48, 0, False). A report that cannot be delivered is dropped.
  void Report(const FailureDetails& failure, std::wstring_view location) noexcept override;

  // The application provider's current application, or null. Throws when the
  // provider cannot be created or fails.
  std::shared_ptr<host::HostApplication> CurrentApplication();

  // The language library's handle and the loads behind it.
  settings::ModuleHandle ResourceLib() const { return m_ResourceLibs.ResourceLib(); }
  settings::ResourceLibs& ResourceLibs() { return m_ResourceLibs; }

  // What a dialog of this module reaches (its command object sets the keeper).
  dialog::DialogContext DialogContext();

 private:
  Platform m_Platform;
  settings::ResourceLibs m_ResourceLibs;
  std::shared_ptr<host::ErrorReporter> m_Reporter;
  std::shared_ptr<host::ApplicationProvider> m_Provider;
};

}  // namespace kdr
