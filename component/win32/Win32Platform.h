// The component's module on Windows: the Windows adapters of every port and
// the module-wide state built on them, made on the first object's creation.
#pragma once

#include <memory>

#include "component/Module.h"

namespace kdr::win32 {

// The module of this DLL, created on first use. Loading the DLL runs none
// of this; it is made when the first CFileNew is.
Module& ComponentModule();

// Drops the module (and with it the error-report service and the application
// provider) once no object is left; the next object makes a new one.
void ReleaseComponentModule() noexcept;

}  // namespace kdr::win32
