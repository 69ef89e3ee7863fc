// The classes of HostPlatform.dll: the error-report service, the
// resource-library locator and the application provider.
#pragma once

#include "base/win32/WinApi.h"

namespace kdr::standins::hostplatform {

// Each makes its object (the provider: hands out the one of the process) and
// asks it for iid.
HRESULT CreateErrorReporter(REFIID iid, void** object) noexcept;
HRESULT CreateResourceLibraryLocator(REFIID iid, void** object) noexcept;
HRESULT CreateApplicationProvider(REFIID iid, void** object) noexcept;

}  // namespace kdr::standins::hostplatform
