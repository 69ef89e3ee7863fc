// Loading the language resource library through the host's locator.
#include "settings/ResourceLibrary.h"

#include <algorithm>

namespace kdr::settings {

std::optional<ModuleHandle> LoadResourceLibrary(FailureSink& sink, host::HostPlatform& host, StringResources& strings,
                                                const std::wstring& componentFolder, bool haveApplication) {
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

ResourceLibs::~ResourceLibs() {
  // Loads left by objects that never terminated go with the module, in the
  // order they were made.
  for (auto& load : m_Loads) load.library.reset();
}

void ResourceLibs::Adopt(const void* owner, ModuleHandle handle) {
  m_Loads.push_back({owner, UniqueLoadedLibrary(handle, &m_Strings)});
  m_ResourceLib = handle;
}

void ResourceLibs::Free(const void* owner) {
  bool sharedFreed = false;
  for (auto& load : m_Loads) {
    if (load.owner != owner) continue;
    if (load.library.get() == m_ResourceLib) sharedFreed = true;
    load.library.reset();
  }
  std::erase_if(m_Loads, [owner](const Load& load) { return load.owner == owner; });
  // Lookups of the objects still alive go on in a library that is loaded.
  if (sharedFreed) m_ResourceLib = m_Loads.empty() ? 0 : m_Loads.back().library.get();
}

}  // namespace kdr::settings
