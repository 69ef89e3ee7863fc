// The COM class CFileNew: the core's command object behind the dual
// interface _CFileNew, whose IDispatch is served from the type library.
#pragma once

#include "base/win32/WinApi.h"

namespace kdr::win32 {

// Creates a CFileNew and asks it for iid (the class factory has refused
// aggregation already).
HRESULT CreateCFileNew(REFIID iid, void** object) noexcept;

}  // namespace kdr::win32
