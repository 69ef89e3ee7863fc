// The class of kdrDirWalk412.ocx: the directory walker DirWalk.
#pragma once

#include "base/win32/WinApi.h"

namespace kdr::standins::win32 {

// Makes a DirWalk and asks it for iid.
HRESULT CreateDirWalkControl(REFIID iid, void** object) noexcept;

}  // namespace kdr::standins::win32
