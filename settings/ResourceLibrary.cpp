// Loading the language resource library through the host's locator.
#include "settings/ResourceLibrary.h"

namespace kdr::settings {

std::optional<ModuleHandle> LoadResourceLibrary(FailureSink& sink, host::HostPlatform& host,
                                                StringResources& strings, const std::wstring& componentFolder,
                                                bool haveApplication) {
  // Held for this step only: released on every path, a failing one included.
  const auto locator = host.CreateResourceLibraryLocator();
  if (!locator || !haveApplication) return std::nullopt;

  locator->SetLibraryFolder(componentFolder);
  locator->SetBaseName(std::wstring(kResourceBaseName));
  const ModuleHandle handle = strings.LoadLibraryAsData(locator->LibraryFileName());
  if (handle == 0) {
    // Nothing was thrown: the report carries no failure's details.
    sink.Report(FailureDetails{}, kLoadFailureLocation);
  }
  return handle;
}

}  // namespace kdr::settings
