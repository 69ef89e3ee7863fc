// Loading the language resource library through the host's locator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/UniqueHandle.h"
#include "host/HostPorts.h"
#include "settings/StringResourcePort.h"

namespace kdr::settings {

inline constexpr std::wstring_view kResourceBaseName = L"kdrFileNew_";
inline constexpr std::wstring_view kLoadFailureLocation =
    L"kdrFileNew.CFileNew Command_Initialize()--Failed to Load kdrFileNew_<>.dll Resource Lib";

// The load step of the command control's Initialize. With a locator and an
// application, returns the loaded handle (0 after a failed load, which is
// reported here under kLoadFailureLocation with empty details); without
// either (a null locator, or haveApplication false), returns nullopt: no load
// was made and the shared handle stays as it is. Failures of the locator
// itself propagate to Initialize's own handler.
std::optional<ModuleHandle> LoadResourceLibrary(FailureSink& sink, host::HostPlatform& host, StringResources& strings,
                                                const std::wstring& componentFolder, bool haveApplication);

// A library loaded through the port, freed through it.
struct LoadedLibraryTraits {
  using Type = ModuleHandle;
  using Context = StringResources*;
  static Type Invalid() { return 0; }
  static void Close(Type module, StringResources* strings) { strings->FreeLibrary(module); }
};
using UniqueLoadedLibrary = UniqueHandle<LoadedLibraryTraits>;

// The language library's handle, module-wide: the one lookups use. Each
// load is owned by the dialog that made it and freed once, by that owner; the
// shared handle then falls back to another owner's load, so no object's
// lookups run on a freed library. Loads still held when the table goes are
// freed with it.
class ResourceLibs {
 public:
  explicit ResourceLibs(StringResources& strings) : m_Strings(strings) {}
  ResourceLibs(const ResourceLibs&) = delete;
  ResourceLibs& operator=(const ResourceLibs&) = delete;
  ~ResourceLibs();

  ModuleHandle ResourceLib() const { return m_ResourceLib; }
  void Adopt(const void* owner, ModuleHandle handle);
  void Free(const void* owner);

 private:
  struct Load {
    const void* owner;
    UniqueLoadedLibrary library;
  };
  StringResources& m_Strings;
  ModuleHandle m_ResourceLib = 0;
  std::vector<Load> m_Loads;
};

}  // namespace kdr::settings
