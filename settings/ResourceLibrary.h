// Loading the language resource library through the host's locator.
#pragma once

#include <optional>
#include <string>

#include "component/Failure.h"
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
std::optional<ModuleHandle> LoadResourceLibrary(FailureSink& sink, host::HostPlatform& host,
                                                StringResources& strings, const std::wstring& componentFolder,
                                                bool haveApplication);

}  // namespace kdr::settings
