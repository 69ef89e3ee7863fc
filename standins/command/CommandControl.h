// The class of TXQCmCtl.ocx: the host's command control zuCommand.
#pragma once

#include "base/win32/WinApi.h"

namespace kdr::standins::command {

// Makes a zuCommand and asks it for iid.
HRESULT CreateCommandControl(REFIID iid, void** object) noexcept;

}  // namespace kdr::standins::command
